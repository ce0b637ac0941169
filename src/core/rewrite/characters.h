#pragma once

#include <cstdint>

namespace kelvane {

// What the rules of unwrapping and joining lines ask of a character (a Unicode code point),
// from the Unicode Character Database.

// The tables beyond ASCII; ASCII is answered at once, inline, for most text is ASCII.
bool IsLetterBeyondAscii(char32_t c);
bool IsLowercaseBeyondAscii(char32_t c);
bool JoinsWithoutSpaceBeyondAscii(char32_t c);

// A letter of any script (General_Category L*).
inline bool IsLetter(char32_t c) {
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  return IsLetterBeyondAscii(c);
}
// A lowercase letter (General_Category Ll).
inline bool IsLowercaseLetter(char32_t c) {
  if (c < 0x80) return c >= 'a' && c <= 'z';
  return IsLowercaseBeyondAscii(c);
}
// A character that joins its neighbour of the same kind without a space between: Han,
// Hiragana and Katakana (by script or script extension), and the wide and full-width
// punctuation of East Asian text (none of them ASCII). Hangul is not one: Korean spaces its
// words.
inline bool JoinsWithoutSpace(char32_t c) { return c >= 0x80 && JoinsWithoutSpaceBeyondAscii(c); }

}  // namespace kelvane
