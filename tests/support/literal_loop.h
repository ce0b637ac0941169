#pragma once

// The removal loop exactly as it reads, for checking the engine against: while the text
// holds CR LF CR LF, run the mode's replacement pass over the whole text (left to right,
// no overlaps). Slow on purpose: nothing here is clever.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/line_breaks.h"

namespace kelvane::test {

inline std::string ReplaceAll(const std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t at = text.find(from, pos);
    if (at == std::string::npos) break;
    out.append(text, pos, at - pos);
    out.append(to);
    pos = at + from.size();
  }
  out.append(text, pos, std::string::npos);
  return out;
}

struct Literal {
  std::string text;
  std::uint64_t passes = 0;
};

inline Literal LiteralLoop(std::string work, RemovalMode mode) {
  Literal result;
  while (work.find("\r\n\r\n") != std::string::npos) {
    ++result.passes;
    switch (mode) {
      case RemovalMode::kCollapseBreaks:
        work = ReplaceAll(work, "\r\n\r\n", "\r\n");
        break;
      case RemovalMode::kRemoveBreaks:
        work = ReplaceAll(work, "\r\n", "");
        break;
      case RemovalMode::kBreaksToSpaces:
        work = ReplaceAll(work, "\r\n", " ");
        break;
    }
  }
  result.text = std::move(work);
  return result;
}

}  // namespace kelvane::test
