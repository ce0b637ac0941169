/*
 * Looks a code point up by binary search in sorted tables of character ranges, one table for each
 * question.
 */
#include "rewrite/characters.h"

#include <algorithm>
#include <iterator>

namespace kelvane {
namespace {

struct CharacterRange {
  char32_t first;
  char32_t last;
};

#include "unicode_tables.inc"

// The ranges must ascend without overlapping, or the search can miss one.
template <std::size_t N>
bool InRanges(const CharacterRange (&ranges)[N], char32_t c) {
  // The first range that does not end before c.
  const CharacterRange* found = std::lower_bound(
      std::begin(ranges), std::end(ranges), c,
      [](const CharacterRange& range, char32_t value) { return range.last < value; });
  return found != std::end(ranges) && found->first <= c;
}

}  // namespace

bool IsLetterBeyondAscii(char32_t c) { return InRanges(kLetters, c); }

bool IsLowercaseBeyondAscii(char32_t c) { return InRanges(kLowercase, c); }

bool JoinsWithoutSpaceBeyondAscii(char32_t c) {
  // Characters below the table's first range are answered by one comparison, without a search.
  return c >= kJoinedWithoutSpace[0].first && InRanges(kJoinedWithoutSpace, c);
}

}  // namespace kelvane
