/*
 * Classifies the start of a line from a few of its bytes: whether a character may draw a rule, and
 * whether the bytes begin a list item. The second answer has three values, since the probe may
 * stop short of the line's end: true, false, or nullopt while more bytes could still decide it.
 */
#include "rewrite/lines/line_look.h"

#include <algorithm>

namespace kelvane::lines {

bool IsRuleMark(char32_t c) {
  return c == '=' || c == '-' || c == '*' || c == '_' || c == '~' || c == '#';
}

std::optional<bool> ItemMarker(std::string_view probe, bool ended) {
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
    // A marker with nothing after it on an ended line is no item here: "-" alone gives false.
    if (ended) return false;
    return std::nullopt;
  };
  // Most lines start with a letter: the bullets are looked at only where one may be.
  const char start = probe.empty() ? '\0' : probe[0];
  const bool bulletLike = probe.empty() || start == '-' || start == '*' || start == '+' ||
                          static_cast<unsigned char>(start) == 0xE2;
  for (const std::string_view bullet : kBullets) {
    if (!bulletLike) break;
    const std::size_t common = std::min(bullet.size(), probe.size());
    if (probe.substr(0, common) != bullet.substr(0, common)) continue;
    // The probe stops inside a bullet of several bytes: "\xe2\x80" could still become one, so the
    // answer waits unless the line has ended.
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
  // Digits that reach the probe's end may go on, so "12" waits for its next byte.
  if (at + digits == probe.size() && !ended) return std::nullopt;
  std::size_t name = digits;
  if (digits == 0) {
    if (at >= probe.size()) return ended ? std::optional<bool>(false) : std::nullopt;
    if (!IsAsciiLetter(probe[at])) return false;
    name = 1;
  }
  // One to three digits may number an item: "12. " is one, "1999. " is not.
  if (digits > 3) return false;
  at += name;
  if (at >= probe.size()) return ended ? std::optional<bool>(false) : std::nullopt;
  if (parenthesised ? probe[at] != ')' : probe[at] != '.' && probe[at] != ')') return false;
  return wsAt(at + 1);
}

}  // namespace kelvane::lines
