#pragma once

// The removal loop exactly as it reads, for checking the engine against: while the text
// holds CR LF CR LF, run the mode's replacement pass over the whole text (left to right,
// no overlaps). Slow on purpose: nothing here is clever.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "rewrite/breaks/line_breaks.h"

namespace kelvane::test {

// Every occurrence of from, left to right and without overlaps, replaced by to.
template <class Text>
Text ReplaceAll(const Text& text, const Text& from, const Text& to) {
  Text out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t at = text.find(from, pos);
    if (at == Text::npos) break;
    out.append(text, pos, at - pos);
    out.append(to);
    pos = at + from.size();
  }
  out.append(text, pos, Text::npos);
  return out;
}

// The loop over a text of bytes or of 16-bit units alike; passes counts its rounds.
template <class Text>
Text LiteralLoopOf(Text work, RemovalMode mode, std::uint64_t& passes) {
  using Unit = typename Text::value_type;
  const Text lineBreak{Unit('\r'), Unit('\n')};
  const Text doubleBreak = lineBreak + lineBreak;
  while (work.find(doubleBreak) != Text::npos) {
    ++passes;
    switch (mode) {
      case RemovalMode::kCollapseBreaks:
        work = ReplaceAll(work, doubleBreak, lineBreak);
        break;
      case RemovalMode::kRemoveBreaks:
        work = ReplaceAll(work, lineBreak, Text());
        break;
      case RemovalMode::kBreaksToSpaces:
        work = ReplaceAll(work, lineBreak, Text(1, Unit(' ')));
        break;
      case RemovalMode::kUnwrap:
      case RemovalMode::kJoin:
        // They rewrite lines: their reference is tests/support/paragraph_reference.h.
        throw std::logic_error("the removal loop has no pass for a mode that rewrites lines");
    }
  }
  return work;
}

struct Literal {
  std::string text;
  std::uint64_t passes = 0;
};

inline Literal LiteralLoop(std::string work, RemovalMode mode) {
  Literal result;
  result.text = LiteralLoopOf(std::move(work), mode, result.passes);
  return result;
}

// The loop over a text of 16-bit units, exactly as over bytes.
inline std::u16string LiteralLoopOfUnits(std::u16string work, RemovalMode mode) {
  std::uint64_t passes = 0;
  return LiteralLoopOf(std::move(work), mode, passes);
}

// Line breaks of any kind, from their definition: CR LF, a lone CR or a lone LF is a break,
// read left to right; a text without two breaks in a row stays as it is; otherwise mode 1
// keeps the first break of every run of breaks, mode 2 drops every break, mode 3 writes a
// space for each. Over bytes or units alike.
template <class Text>
Text AnyBreaksByDefinition(const Text& text, RemovalMode mode) {
  using Unit = typename Text::value_type;
  struct Token {
    bool isBreak;
    Text bytes;
  };
  std::vector<Token> tokens;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == Unit('\r') && i + 1 < text.size() && text[i + 1] == Unit('\n')) {
      tokens.push_back({true, text.substr(i, 2)});
      i += 2;
    } else {
      tokens.push_back({text[i] == Unit('\r') || text[i] == Unit('\n'), text.substr(i, 1)});
      ++i;
    }
  }
  bool twoInARow = false;
  for (std::size_t k = 1; k < tokens.size(); ++k) {
    twoInARow = twoInARow || (tokens[k].isBreak && tokens[k - 1].isBreak);
  }
  if (!twoInARow) return text;
  Text out;
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    if (!tokens[k].isBreak) {
      out += tokens[k].bytes;
      continue;
    }
    switch (mode) {
      case RemovalMode::kCollapseBreaks:
        if (k == 0 || !tokens[k - 1].isBreak) out += tokens[k].bytes;
        break;
      case RemovalMode::kRemoveBreaks:
        break;
      case RemovalMode::kBreaksToSpaces:
        out += Unit(' ');
        break;
      case RemovalMode::kUnwrap:
      case RemovalMode::kJoin:
        throw std::logic_error("any breaks by definition is a reference of the loop's modes");
    }
  }
  return out;
}

// The bytes of units in a byte order, with a last odd byte when there is one.
inline std::string EncodeUnits(const std::u16string& units, bool bigEndian,
                               const std::string& odd = "") {
  std::string bytes;
  for (const char16_t unit : units) {
    const char low = static_cast<char>(unit & 0xFF);
    const char high = static_cast<char>(unit >> 8);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes + odd;
}

}  // namespace kelvane::test
