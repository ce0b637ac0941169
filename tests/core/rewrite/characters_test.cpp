/*
 * Holds three character predicates to a table written by hand: each row gives one code point and
 * the answers expected of IsLetter, IsLowercaseLetter and JoinsWithoutSpace, and one loop asks all
 * three about it. The answers do not follow from one another: Han is a letter that joins without a
 * space, the ideographic full stop joins but is no letter, and Hangul is a letter that does not
 * join.
 */
#include "rewrite/characters.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

// The tables come from the Unicode Character Database at build time: a few characters of
// each kind, and the neighbours the rules must not take for them.
TEST(Characters, TellLettersLowercaseAndWhatJoinsWithoutASpace) {
  struct Case {
    char32_t c;
    bool letter, lowercase, joinsWithoutSpace;
    const char* what;
  };
  const Case cases[] = {
      {U'a', true, true, false, "a"},
      {U'Z', true, false, false, "Z"},
      {U'\u00e9', true, true, false, "e acute"},
      {U'\u00df', true, true, false, "sharp s"},
      {U'\u03a3', true, false, false, "capital sigma"},
      {U'\u044f', true, true, false, "Cyrillic ya"},
      {U'\u4e2d', true, false, true, "Han"},
      {U'\u304b', true, false, true, "Hiragana ka"},
      {U'\u30ab', true, false, true, "Katakana ka"},
      {U'\u30fc', true, false, true, "the prolonged sound mark (Common, kana by extension)"},
      {U'\u3002', false, false, true, "ideographic full stop"},
      {U'\uff0c', false, false, true, "full-width comma"},
      {U'\ud55c', true, false, false, "Hangul: Korean spaces its words"},
      {U'\u3000', false, false, false, "ideographic space: text, not punctuation"},
      {U'\u00a0', false, false, false, "no-break space"},
      {U'1', false, false, false, "digit"},
      {U'-', false, false, false, "hyphen-minus"},
      {U'\u00ad', false, false, false, "soft hyphen"},
      {U'\U00020000', true, false, true, "Han, past the first plane"},
  };
  for (const Case& c : cases) {
    // EXPECT lets the remaining rows run after a mismatch, and the row's description tells which
    // character it was.
    EXPECT_EQ(IsLetter(c.c), c.letter) << c.what;
    EXPECT_EQ(IsLowercaseLetter(c.c), c.lowercase) << c.what;
    EXPECT_EQ(JoinsWithoutSpace(c.c), c.joinsWithoutSpace) << c.what;
  }
}

}  // namespace
}  // namespace kelvane
