#pragma once

#include <cstdint>

namespace kelvane {

// What the rules of unwrapping and joining lines ask of a character (a Unicode code point),
// from the Unicode Character Database.

// A letter of any script (General_Category L*).
bool IsLetter(char32_t c);
// A lowercase letter (General_Category Ll).
bool IsLowercaseLetter(char32_t c);
// A character that joins its neighbour of the same kind without a space between: Han,
// Hiragana and Katakana (by script or script extension), and the wide and full-width
// punctuation of East Asian text. Hangul is not one: Korean spaces its words.
bool JoinsWithoutSpace(char32_t c);

}  // namespace kelvane
