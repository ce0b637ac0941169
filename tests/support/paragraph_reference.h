#pragma once

// Joining lines as its definition reads, for checking the engine against: the whole text in
// memory, split into lines, each joined to the last. Slow on purpose, and sharing nothing with
// the engine but the character tables of the Unicode Character Database (rewrite/characters.h),
// which are data, not rules. (Unwrap is held to its case table and to itself fed whole.)
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/modes.h"
#include "rewrite/characters.h"

namespace kelvane::test {

enum class Hyphens { kKeep, kJoin, kAuto };

struct ParagraphRules {
  bool anyBreak = true;  // CR LF, a lone CR and a lone LF; else CR LF alone
  bool structure = true;
  bool keepShortLines = false;
  Hyphens hyphens = Hyphens::kAuto;
  std::string joinWith = " ";  // join only
};

namespace reference {

struct Line {
  std::string text;
  std::string brk;  // "\r\n", "\r", "\n", or "" for a last line without one
};

inline std::vector<Line> SplitLines(const std::string& s, bool anyBreak) {
  std::vector<Line> lines;
  Line line;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    std::string brk;
    if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
      brk = "\r\n";
    } else if (anyBreak && (c == '\r' || c == '\n')) {
      brk = std::string(1, c);
    }
    if (brk.empty()) {
      line.text += c;
      continue;
    }
    i += brk.size() - 1;
    line.brk = brk;
    lines.push_back(line);
    line = Line();
  }
  if (!line.text.empty()) lines.push_back(line);
  return lines;
}

inline bool IsWs(char c) { return c == ' ' || c == '\t'; }

inline bool IsBlank(std::string_view text) { return std::all_of(text.begin(), text.end(), IsWs); }

// The character at byte at of a UTF-8 text and its length; length 0 where it is not one.
inline std::pair<char32_t, int> CharAt(std::string_view s, std::size_t at) {
  const auto b = static_cast<unsigned char>(s[at]);
  if (b < 0x80) return {b, 1};
  int length = b >= 0xF5 ? 0 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
  if (length == 0 || at + length > s.size()) return {0, 0};
  char32_t code = b & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
  for (int k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(s[at + k]);
    if ((next & 0xC0) != 0x80) return {0, 0};
    code = code << 6 | (next & 0x3F);
  }
  const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {0, 0};
  return {code, length};
}

inline bool IsUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const int length = CharAt(s, i).second;
    if (length == 0) return false;
    i += static_cast<std::size_t>(length);
  }
  return true;
}

// The characters of a text: code points where the file is UTF-8, else each byte as itself
// (only ASCII letters count as letters then).
struct Chars {
  std::vector<char32_t> codes;
  std::vector<std::size_t> starts;  // byte offset of each
};

inline Chars CharsOf(std::string_view s, bool utf8) {
  Chars chars;
  for (std::size_t i = 0; i < s.size();) {
    const auto [code, length] = utf8 ? CharAt(s, i) : std::pair<char32_t, int>{0, 0};
    chars.starts.push_back(i);
    if (length == 0) {
      chars.codes.push_back(static_cast<unsigned char>(s[i]));
      ++i;
    } else {
      chars.codes.push_back(code);
      i += static_cast<std::size_t>(length);
    }
  }
  return chars;
}
inline bool Cjk(char32_t c, bool utf8) { return utf8 && JoinsWithoutSpace(c); }

inline std::size_t LeadingWs(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && IsWs(text[n])) ++n;
  return n;
}

}  // namespace reference

inline std::string JoinLines(const std::string& s, const ParagraphRules& rules) {
  using namespace reference;
  const std::vector<Line> lines = SplitLines(s, rules.anyBreak);
  const bool utf8 = IsUtf8(s);
  std::string out;
  bool any = false;
  char32_t last = 0;  // the last character written: the last line's
  for (const Line& line : lines) {
    if (IsBlank(line.text)) continue;
    std::string_view text = line.text;
    text.remove_prefix(LeadingWs(text));
    while (!text.empty() && IsWs(text.back())) text.remove_suffix(1);
    const Chars chars = CharsOf(text, utf8);
    if (any) {
      const bool cjk = rules.joinWith == " " && Cjk(last, utf8) && Cjk(chars.codes.front(), utf8);
      if (!cjk) out += rules.joinWith;
    }
    out += text;
    last = chars.codes.back();
    any = true;
  }
  if (!any) return s;
  if (!lines.empty() && !lines.back().brk.empty()) out += lines.back().brk;
  return out;
}

}  // namespace kelvane::test
