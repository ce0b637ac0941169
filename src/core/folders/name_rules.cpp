/*
 * Tests, measures and matches UTF-8 names byte by byte. The check for refused characters decodes
 * strictly and gives malformed input the refused code, while counting and wildcard matching only
 * need to know where a character ends and so accept malformed bytes. Both ways of stepping consume
 * at least one byte per call, which is what ends the loops built on them.
 */
#include "folders/name_rules.h"

#include "platform/code_page.h"

namespace kelvane {
namespace {

constexpr int kUnrepresentable = 63;

// The code in the system's code page of the UTF-8 character at name[i], advancing i past it.
int NextSystemCode(std::string_view name, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(name[i++]);
  if (lead < 0x80) return lead;
  int trailing;
  unsigned code;
  if ((lead & 0xE0) == 0xC0) {
    trailing = 1;
    code = lead & 0x1Fu;
  } else if ((lead & 0xF0) == 0xE0) {
    trailing = 2;
    code = lead & 0x0Fu;
  } else if ((lead & 0xF8) == 0xF0) {
    trailing = 3;
    code = lead & 0x07u;
  } else {
    return kUnrepresentable;
  }
  for (int k = 0; k < trailing; ++k) {
    if (i >= name.size() || (static_cast<unsigned char>(name[i]) & 0xC0) != 0x80) {
      return kUnrepresentable;
    }
    // The bytes C3 A9 start with code 3 and give (3 << 6) | 0x29 = 0xE9.
    code = (code << 6) | (static_cast<unsigned char>(name[i++]) & 0x3Fu);
  }
  // Overlong forms, surrogates and codes past Unicode's end are not UTF-8.
  const unsigned smallest[] = {0, 0x80, 0x800, 0x10000};
  if (code < smallest[trailing] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
    return kUnrepresentable;
  }
  return platform::SystemCodeOf(static_cast<char32_t>(code));
}

// Where the character that begins at name[i] ends: a "?" or a "*" takes whole characters.
std::size_t CharacterEnd(std::string_view name, std::size_t i) {
  const auto lead = static_cast<unsigned char>(name[i++]);
  const int trailing = (lead & 0xE0) == 0xC0   ? 1
                       : (lead & 0xF0) == 0xE0 ? 2
                       : (lead & 0xF8) == 0xF0 ? 3
                                               : 0;
  // Stops early at a byte that is no continuation, so a cut-off sequence counts as one character
  // and the next one is not swallowed.
  for (int k = 0;
       k < trailing && i < name.size() && (static_cast<unsigned char>(name[i]) & 0xC0) == 0x80; ++k)
    ++i;
  return i;
}

// Folds ASCII letters only; bytes of longer characters pass unchanged, so accented letters must
// agree in case.
char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Matches greedily and, on a mismatch, returns to the last star only; earlier stars never need to
// grow, since they already took the shortest run that worked. With "abab" and "*ab", the star
// first takes nothing, then "a", then "ab", after which the rest fits.
bool MatchesPlain(std::string_view name, std::string_view pattern) {
  std::size_t n = 0, p = 0;
  std::size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      n = CharacterEnd(name, n);
    } else if (p < pattern.size() && FoldCase(pattern[p]) == FoldCase(name[n])) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      // Let the last star take one more character and try again from there.
      p = starP + 1;
      n = starN = CharacterEnd(name, starN);
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool HasUnsafeNameChar(std::string_view name) {
  for (std::size_t i = 0; i < name.size();) {
    const int code = NextSystemCode(name, i);
    if (code < 32 || (code >= 127 && code <= 159) || code == kUnrepresentable) return true;
  }
  return false;
}

std::size_t CharacterCount(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); i = CharacterEnd(text, i)) ++count;
  return count;
}

bool MatchesWildcard(std::string_view name, std::string_view pattern) {
  if (MatchesPlain(name, pattern)) return true;
  // "README" fails "*.*" above for want of a dot, then passes here against "*".
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*") {
    return name.find('.') == std::string_view::npos &&
           MatchesPlain(name, pattern.substr(0, pattern.size() - 2));
  }
  return false;
}

}  // namespace kelvane
