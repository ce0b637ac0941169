#pragma once

// The little character classes the rewritings of lines share, and a list item's marker.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "rewrite/characters.h"

namespace kelvane::lines {

inline bool IsWs(char32_t c) { return c == ' ' || c == '\t'; }

// Whether a character is East Asian wide: two columns of a terminal or a man page.
inline constexpr bool IsWide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}
inline constexpr bool IsAsciiLetter(char32_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// The bytes of a UTF-8 character that starts with the byte b (past ASCII).
inline constexpr std::size_t Utf8Length(unsigned char b) {
  return b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
}

// The code point at the start of bytes (UTF-8 where utf8, a byte where a character is cut
// short), and its length.
inline std::pair<char32_t, std::size_t> Decode(std::string_view bytes, bool utf8) {
  const auto b = static_cast<unsigned char>(bytes[0]);
  if (!utf8 || b < 0x80) return {b, 1};
  const std::size_t n = Utf8Length(b);
  if (bytes.size() < n) return {b, 1};
  char32_t c = b & (n == 2 ? 0x1Fu : n == 3 ? 0x0Fu : 0x07u);
  for (std::size_t k = 1; k < n; ++k) c = c << 6 | (static_cast<unsigned char>(bytes[k]) & 0x3Fu);
  return {c, n};
}

// The character that ends bytes, and its length.
inline std::pair<char32_t, std::size_t> DecodeLast(std::string_view bytes, bool utf8) {
  std::size_t start = bytes.size() - 1;
  if (utf8) {
    while (start > 0 && bytes.size() - start < 4 &&
           (static_cast<unsigned char>(bytes[start]) & 0xC0) == 0x80) {
      --start;
    }
  }
  return Decode(bytes.substr(start), utf8);
}

// The lowercase of a letter of the alphabets whose case is one step apart (Latin, Greek,
// Cyrillic): what the look-up of a word cut at a hyphen compares.
inline constexpr char32_t Lowercase(char32_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
      (c >= 0x391 && c <= 0x3A9) || (c >= 0x410 && c <= 0x42F)) {
    return c + 0x20;
  }
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  return c;
}

// The longest run of letters a rule looks at (a hyphen's word halves); a longer word is
// taken for one the text does not hold.
inline constexpr std::size_t kLongestWord = 256;

// A list item's marker and the white space after it, from the bytes after the line's
// leading white space (at most 8, or all there are when the line ended): true or false, or
// nothing while more bytes could tell.
inline bool IsRuleMark(char32_t c) {
  return c == '=' || c == '-' || c == '*' || c == '_' || c == '~' || c == '#';
}

inline std::optional<bool> ItemMarker(std::string_view probe, bool ended) {
  static constexpr std::string_view kBullets[] = {"-",
                                                  "*",
                                                  "+",
                                                  "\xe2\x80\xa2",
                                                  "\xe2\x97\xa6",
                                                  "\xe2\x80\xa3",
                                                  "\xe2\x96\xaa",
                                                  "\xe2\x80\x93",
                                                  "\xe2\x80\x94"};
  const auto ws = [](char c) { return c == ' ' || c == '\t'; };
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // Whether at holds white space, or nothing yet.
  const auto wsAt = [&](std::size_t at) -> std::optional<bool> {
    if (at < probe.size()) return ws(probe[at]);
    if (ended) return false;
    return std::nullopt;
  };
  // Most lines start with a letter and a letter or a space: no marker.
  const char start = probe.empty() ? '\0' : probe[0];
  if (IsAsciiLetter(static_cast<unsigned char>(start)) && probe.size() >= 2 && probe[1] != '.' &&
      probe[1] != ')') {
    return false;
  }
  const bool bulletLike = probe.empty() || start == '-' || start == '*' || start == '+' ||
                          static_cast<unsigned char>(start) == 0xE2;
  for (const std::string_view bullet : kBullets) {
    if (!bulletLike) break;
    const std::size_t common = std::min(bullet.size(), probe.size());
    if (probe.substr(0, common) != bullet.substr(0, common)) continue;
    if (common < bullet.size()) {
      if (ended) continue;
      return std::nullopt;
    }
    if (const auto after = wsAt(bullet.size()); !after || *after) return after;
  }
  const bool parenthesised = !probe.empty() && probe[0] == '(';
  std::size_t at = parenthesised ? 1 : 0;
  std::size_t digits = 0;
  while (at + digits < probe.size() && digit(probe[at + digits])) ++digits;
  if (at + digits == probe.size() && !ended) return std::nullopt;
  std::size_t name = digits;
  if (digits == 0) {
    if (at >= probe.size()) return ended ? std::optional<bool>(false) : std::nullopt;
    if (!IsAsciiLetter(probe[at])) return false;
    name = 1;
  }
  if (digits > 3) return false;
  at += name;
  if (at >= probe.size()) return ended ? std::optional<bool>(false) : std::nullopt;
  if (parenthesised ? probe[at] != ')' : probe[at] != '.' && probe[at] != ')') return false;
  return wsAt(at + 1);
}

}  // namespace kelvane::lines
