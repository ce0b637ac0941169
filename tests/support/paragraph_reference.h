#pragma once

// Unwrapping and joining lines as their definitions read, for checking the engine against:
// the whole text in memory, split into lines, each rule asked of each pair of lines. Slow on
// purpose, and sharing nothing with the engine but the character tables of the Unicode
// Character Database (engine/characters.h), which are data, not rules.
#include <algorithm>
#include <cstdint>
#include <set>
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

inline bool Letter(char32_t c, bool utf8) {
  return utf8 ? IsLetter(c) : ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}
inline bool Lowercase(char32_t c, bool utf8) {
  return utf8 ? IsLowercaseLetter(c) : (c >= 'a' && c <= 'z');
}
inline bool Cjk(char32_t c, bool utf8) { return utf8 && JoinsWithoutSpace(c); }

inline std::size_t LeadingWs(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && IsWs(text[n])) ++n;
  return n;
}

inline std::size_t LeadingSpaces(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && text[n] == ' ') ++n;
  return n;
}

// The quote prefix: '>' first, then '>' and WS; its level counts the '>'.
inline std::size_t QuotePrefix(std::string_view text, int& level) {
  level = 0;
  if (text.empty() || text[0] != '>') return 0;
  std::size_t n = 0;
  while (n < text.size() && (text[n] == '>' || IsWs(text[n]))) level += text[n++] == '>';
  return n;
}

inline int QuoteLevel(std::string_view text) {
  int level = 0;
  QuotePrefix(text, level);
  return level;
}

// A rule (3 or more of one of = - * _ ~ #, and WS) or a heading (1 to 6 '#', a space).
inline bool IsRuleOrHeading(std::string_view text) {
  std::size_t hashes = 0;
  while (hashes < text.size() && text[hashes] == '#') ++hashes;
  if (hashes >= 1 && hashes <= 6 && hashes < text.size() && text[hashes] == ' ') return true;
  char mark = 0;
  int count = 0;
  for (const char c : text) {
    if (IsWs(c)) continue;
    if (std::string_view("=-*_~#").find(c) == std::string_view::npos) return false;
    if (mark != 0 && c != mark) return false;
    mark = c;
    ++count;
  }
  return count >= 3;
}

// A quoted line with nothing after its prefix: a paragraph break inside the quote.
inline bool IsQuoteBreak(std::string_view text) {
  int level = 0;
  return QuotePrefix(text, level) == text.size() && level > 0;
}

// What a join drops from the start of the lower line: its quote prefix (with structure), or
// its leading white space.
inline std::size_t Dropped(std::string_view text, const ParagraphRules& rules) {
  int level = 0;
  const std::size_t prefix = QuotePrefix(text, level);
  return rules.structure && level > 0 ? prefix : LeadingWs(text);
}

inline bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

// A list item: optional WS, a bullet or an enumerator, then WS.
inline bool IsListItem(std::string_view text) {
  if (IsRuleOrHeading(text)) return false;
  std::string_view rest = text.substr(LeadingWs(text));
  std::size_t marker = 0;
  for (const std::string_view bullet :
       {"-", "*", "+", "\u2022", "\u25e6", "\u2023", "\u25aa", "\u2013", "\u2014"}) {
    if (StartsWith(rest, bullet)) marker = bullet.size();
  }
  if (marker == 0) {
    const bool parenthesised = StartsWith(rest, "(");
    std::size_t at = parenthesised ? 1 : 0;
    std::size_t digits = 0;
    while (at + digits < rest.size() && rest[at + digits] >= '0' && rest[at + digits] <= '9') {
      ++digits;
    }
    std::size_t name = digits;
    if (digits == 0 && at < rest.size() && ((rest[at] | 0x20) >= 'a' && (rest[at] | 0x20) <= 'z')) {
      name = 1;
    }
    if (name == 0 || digits > 3) return false;
    at += name;
    if (parenthesised) {
      if (at >= rest.size() || rest[at] != ')') return false;
    } else if (at >= rest.size() || (rest[at] != '.' && rest[at] != ')')) {
      return false;
    }
    marker = at + 1;
  }
  return marker < rest.size() && IsWs(rest[marker]);
}

// Length in characters, trailing WS left out.
inline std::size_t Width(std::string_view text, bool utf8) {
  std::size_t end = text.size();
  while (end > 0 && IsWs(text[end - 1])) --end;
  return CharsOf(text.substr(0, end), utf8).codes.size();
}

// The words of a text (runs of letters), and the hyphenated pairs it holds (letters, a
// hyphen, letters, on one line), as auto-hyphens looks for them.
struct Words {
  std::set<std::u32string> words;
  std::set<std::u32string> hyphenated;
};

inline Words WordsOf(std::string_view s, bool utf8) {
  Words found;
  const Chars chars = CharsOf(s, utf8);
  std::u32string word;
  std::vector<std::u32string> run;  // words joined by single hyphens
  std::u32string separators;
  const auto endRun = [&] {
    for (std::size_t k = 0; k + 1 < run.size(); ++k) {
      found.hyphenated.insert(run[k] + separators[k] + run[k + 1]);
    }
    run.clear();
    separators.clear();
  };
  for (std::size_t i = 0; i <= chars.codes.size(); ++i) {
    const char32_t c = i < chars.codes.size() ? chars.codes[i] : 0;
    if (i < chars.codes.size() && Letter(c, utf8)) {
      word += c;
      continue;
    }
    if (!word.empty()) {
      found.words.insert(word);
      run.push_back(word);
      word.clear();
      if ((c == U'-' || c == U'\u2010') && i + 1 < chars.codes.size() &&
          Letter(chars.codes[i + 1], utf8)) {
        separators += c;
        continue;
      }
    }
    endRun();
  }
  return found;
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

inline std::string UnwrapLines(const std::string& s, const ParagraphRules& rules) {
  using namespace reference;
  const std::vector<Line> lines = SplitLines(s, rules.anyBreak);
  const bool utf8 = IsUtf8(s);
  const Words words = rules.hyphens == Hyphens::kAuto ? WordsOf(s, utf8) : Words();
  std::size_t longest = 0;
  for (const Line& line : lines) longest = std::max(longest, Width(line.text, utf8));

  std::string out;
  bool joinedFromAbove = false;
  std::size_t firstIndent = 0;  // of the line joined so far
  bool joinedIsItem = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    if (IsBlank(line.text)) {
      out += line.text + line.brk;
      joinedFromAbove = false;
      continue;
    }
    std::string_view body = line.text;
    if (joinedFromAbove) {
      body.remove_prefix(Dropped(body, rules));
    } else {
      firstIndent = LeadingSpaces(line.text);
      joinedIsItem = rules.structure && IsListItem(line.text);
    }
    const Line* next = i + 1 < lines.size() ? &lines[i + 1] : nullptr;
    bool join = next != nullptr && !line.brk.empty() && !IsBlank(next->text);
    std::string_view lower;
    if (join) lower = std::string_view(next->text).substr(Dropped(next->text, rules));
    if (join && rules.structure) {
      const std::string_view upper = line.text;
      const std::string_view below = next->text;
      if (IsRuleOrHeading(upper) || IsRuleOrHeading(below) || IsListItem(below) ||
          QuoteLevel(upper) != QuoteLevel(below) || IsQuoteBreak(upper) || IsQuoteBreak(below)) {
        join = false;
      } else if (!joinedIsItem && ((!below.empty() && below[0] == '\t') ||
                                   LeadingSpaces(below) >= firstIndent + 2)) {
        join = false;
      } else if (rules.keepShortLines) {
        std::size_t word = 0;
        while (word < lower.size() && !IsWs(lower[word])) ++word;
        if (Width(upper, utf8) + 1 + CharsOf(lower.substr(0, word), utf8).codes.size() <= longest) {
          join = false;
        }
      }
    }
    if (!join) {
      out += body;
      out += line.brk;
      joinedFromAbove = false;
      continue;
    }
    std::string core(body);
    while (!core.empty() && IsWs(core.back())) core.pop_back();
    const Chars coreChars = CharsOf(core, utf8);
    const Chars lowerChars = CharsOf(lower, utf8);
    // A line that is its prefix alone has no character at the join.
    const char32_t last = coreChars.codes.empty() ? 0 : coreChars.codes.back();
    const char32_t first = lowerChars.codes.empty() ? 0 : lowerChars.codes.front();
    std::string separator = " ";
    if (utf8 && last == U'\u00ad') {
      core.resize(coreChars.starts.back());
      separator.clear();
    } else if ((last == U'-' || (utf8 && last == U'\u2010')) && coreChars.codes.size() >= 2 &&
               Letter(coreChars.codes[coreChars.codes.size() - 2], utf8)) {
      if (Lowercase(first, utf8)) {
        bool remove = rules.hyphens == Hyphens::kJoin;
        if (rules.hyphens == Hyphens::kAuto) {
          std::u32string before, after;
          for (std::size_t k = coreChars.codes.size() - 1;
               k-- > 0 && Letter(coreChars.codes[k], utf8);) {
            before.insert(before.begin(), coreChars.codes[k]);
          }
          for (std::size_t k = 0; k < lowerChars.codes.size() && Letter(lowerChars.codes[k], utf8);
               ++k) {
            after += lowerChars.codes[k];
          }
          remove = words.words.count(before + after) > 0 &&
                   words.hyphenated.count(before + last + after) == 0;
        }
        if (remove) core.resize(coreChars.starts.back());
        separator.clear();
      } else if (Letter(first, utf8) || (first >= U'0' && first <= U'9')) {
        separator.clear();
      }
    } else if (last == U'/') {
      separator.clear();  // an address or a slashed word cut at its slash
    } else if (Cjk(last, utf8) && Cjk(first, utf8)) {
      separator.clear();
    }
    out += core + separator;
    joinedFromAbove = true;
  }
  return out;
}

}  // namespace kelvane::test

namespace kelvane::test {

// The reference of a mode that rewrites lines.
inline std::string ReferenceLines(RemovalMode mode, const std::string& s,
                                  const ParagraphRules& rules) {
  switch (mode) {
    case RemovalMode::kUnwrap:
      return UnwrapLines(s, rules);
    case RemovalMode::kJoin:
      return JoinLines(s, rules);
    case RemovalMode::kCollapseBreaks:
    case RemovalMode::kRemoveBreaks:
    case RemovalMode::kBreaksToSpaces:
      break;
  }
  return {};  // not a mode of lines
}

}  // namespace kelvane::test
