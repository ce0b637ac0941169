/*
 * Tables of names check two pure functions: one refuses names with characters that cannot be used,
 * the other matches a name against a wildcard pattern. Neither touches a file system, so a new
 * rule needs only a new row.
 */
#include "folders/name_rules.h"

#include <string>

#include <gtest/gtest.h>

namespace kelvane {
namespace {

TEST(HasUnsafeNameChar, RefusesControlCodesHighControlsQuestionMarksAndTheUnconvertible) {
  struct Case {
    std::string name;
    bool unsafe;
  };
  // Characters count, not bytes: c3 a9 decodes to 233 and passes, while c2 85 would decode to 133
  // and fall in the refused range 128 to 159.
  const Case cases[] = {
      {"", false},
      {"Reports 2021", false},
      {"caf\xc3\xa9", false},              // é is Latin-1 233
      {"\xc3\xbf", false},                 // ÿ, 255
      {"tab\there", true},                 // 9
      {"del\x7f", true},                   // 127
      {"\xc2\x80", true},                  // U+0080, 128
      {"\xc2\x9f", true},                  // U+009F, 159
      {"\xc2\xa0", false},                 // U+00A0, 160
      {"what?", true},                     // 63
      {"\xe2\x82\xac", true},              // €: outside Latin-1
      {"\xe6\x97\xa5\xe6\x9c\xac", true},  // CJK: outside Latin-1
      {"bad\xff", true},                   // not UTF-8
      {"cut\xc3", true},                   // a character cut short
      {"\xc1\x81", true},                  // an overlong form
  };
  for (const Case& c : cases) {
    // PrintToString escapes control characters and broken bytes, which would garble the failure
    // message.
    EXPECT_EQ(HasUnsafeNameChar(c.name), c.unsafe) << ::testing::PrintToString(c.name);
  }
}

TEST(MatchesWildcard, FollowsTheWindowsRules) {
  struct Case {
    std::string name;
    std::string pattern;
    bool matches;
  };
  // In the last two rows a star has to be able to take more letters after a first attempt fails,
  // and the match must still end when no "b" follows.
  const Case cases[] = {
      {"REPORT.TXT", "*.txt", true},
      {"report.txt", "*.TXT", true},
      {"report.txt.bak", "*.txt", false},
      {"notes", "*.txt", false},
      {"notes", "*.*", true},  // "*.*" takes names without a dot too
      {".hidden", "*.*", true},
      {"a.b.c", "*.*", true},
      {"notes", "*", true},
      {"", "*", true},
      {"abc", "a*.*", true},
      {"abc", "b*.*", false},
      {"a1.txt", "a?.txt", true},
      {"a.txt", "a?.txt", false},
      {"aXbXc.doc", "*x*x*.DOC", true},
      {"aaaaaaaaab", "*a*a*a*b", true},
      {"aaaaaaaaaa", "*a*a*a*b", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesWildcard(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
  }
}

}  // namespace
}  // namespace kelvane
