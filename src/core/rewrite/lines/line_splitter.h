#pragma once

// A text of lines fed in pieces: its characters (CharStream) and its lines and breaks
// (LineSplitter, told by the BreakWalker), and a plain line whole at a piece's start.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "rewrite/breaks/break_walk.h"
#include "rewrite/lines/paragraphs.h"
#include "rewrite/lines/survey_state.h"
#include "rewrite/simd/scan.h"

namespace kelvane::lines {

// Characters of a text fed in pieces: code points of a UTF-8 text (known valid), bytes of
// any other. on(code, bytes) for each, the bytes valid until it returns.
class CharStream {
 public:
  explicit CharStream(bool utf8) : utf8_(utf8) {}

  template <class On>
  void Feed(std::string_view piece, On&& on) {
    for (std::size_t i = 0; i < piece.size(); ++i) {
      const auto b = static_cast<unsigned char>(piece[i]);
      if (!utf8_ || (size_ == 0 && b < 0x80)) {
        on(static_cast<char32_t>(b), piece.substr(i, 1));
        continue;
      }
      if (size_ == 0) {
        need_ = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        code_ = b & (need_ == 2 ? 0x1Fu : need_ == 3 ? 0x0Fu : 0x07u);
      } else {
        code_ = code_ << 6 | (b & 0x3Fu);
      }
      bytes_[size_++] = static_cast<char>(b);
      if (size_ == need_) {
        on(code_, std::string_view(bytes_, size_));
        size_ = 0;
      }
    }
  }

  // No character is cut short at the end of what was fed.
  bool AtBoundary() const { return size_ == 0; }

 private:
  bool utf8_;
  char bytes_[4] = {};
  std::size_t size_ = 0;
  std::size_t need_ = 0;
  char32_t code_ = 0;
};

// A line and its break, at the start of a piece.
struct LineAndBreak {
  std::size_t line = 0;
  std::size_t breakBytes = 0;  // none: no such line
};

// A line of printable ASCII (no tab), neither starting nor ending with a space, and its
// break, whole at the start of piece (none where there is no such line): most lines are,
// and neither rewriting needs to look at one a character at a time.
inline LineAndBreak PlainLineAt(std::string_view piece, bool anyBreak) {
  const std::size_t n = PrintableRun(piece);
  if (n == 0 || n + 1 >= piece.size() || piece[0] == ' ' || piece[n - 1] == ' ') return {};
  if (piece[n] == '\r' && piece[n + 1] == '\n') return {n, 2};
  if (anyBreak && (piece[n] == '\r' || piece[n] == '\n')) return {n, 1};
  return {};
}

// Splits characters into lines: handler.Char(code, bytes) for each character of a line,
// handler.Break(bytes) for each line break (CR LF, and with any breaks a lone CR or LF), as
// the BreakWalker finds them.
template <class Handler>
class LineSplitter {
 public:
  LineSplitter(LineBreaks breaks, bool utf8, Handler& handler)
      : walker_(breaks), chars_(utf8), handler_(handler) {}

  void Feed(std::string_view piece) {
    walker_.Feed(piece.data(), piece.data() + piece.size(), *this);
  }
  // Feeds piece a line at a time: where nothing is carried over (neither a CR that may
  // start CR LF nor part of a character), wholeLine(rest) may take a plain line and its
  // break whole (PlainLineAt) and return them, or return none; any other line goes through
  // Feed up to its break. With alongside, every byte goes to that surveyor too.
  template <class WholeLine>
  void FeedLines(std::string_view piece, WholeLine&& wholeLine, TextSurveyor* alongside) {
    const char* p = piece.data();
    const char* const end = p + piece.size();
    while (p < end) {
      if (!walker_.Carrying() && chars_.AtBoundary()) {
        const std::string_view rest(p, static_cast<std::size_t>(end - p));
        if (const LineAndBreak taken = wholeLine(rest); taken.breakBytes > 0) {
          if (alongside != nullptr) {
            // (Cut without substr's check: PlainLineAt found both inside rest.)
            alongside->FeedPlainLine(std::string_view(rest.data(), taken.line),
                                     std::string_view(rest.data() + taken.line, taken.breakBytes));
          }
          walker_.PassedBreak();
          p += taken.line + taken.breakBytes;
          continue;
        }
      }
      const char* const stop = std::min(FindCrOrLf(p, end) + 1, end);
      if (alongside != nullptr) alongside->Feed({p, static_cast<std::size_t>(stop - p)});
      walker_.Feed(p, stop, *this);
      p = stop;
    }
  }
  // The text has ended (a CR at the very end is a break of its own with any breaks, else a
  // character).
  void Finish() { walker_.Finish(*this); }

  // What the walker tells. A line's text: the handler may take a run of plain bytes whole
  // (Plain returns how many it took: ASCII, no break, and whatever else it says); the rest
  // goes a character at a time.
  const char* Text(const char* p, const char* end, std::uint64_t&) {
    const char* const stop = FindCrOrLf(p + 1, end);
    std::string_view text(p, static_cast<std::size_t>(stop - p));
    while (!text.empty()) {
      if (chars_.AtBoundary()) {
        text.remove_prefix(handler_.Plain(text));
        if (text.empty()) break;
      }
      // One character (or the bytes of one) the slow way, then the bulk path again.
      std::size_t one = 1;
      while (one < text.size() && (static_cast<unsigned char>(text[one]) & 0xC0) == 0x80) ++one;
      Other(text.data(), text.data() + one);
      text.remove_prefix(one);
    }
    return stop;
  }
  void Other(const char* p, const char* end) {
    chars_.Feed(std::string_view(p, static_cast<std::size_t>(end - p)),
                [&](char32_t c, std::string_view bytes) { handler_.Char(c, bytes); });
  }
  void Break(const char* bytes, std::size_t size, std::uint64_t) {
    handler_.Break(std::string_view(bytes, size));
  }

 private:
  BreakWalker walker_;
  CharStream chars_;
  Handler& handler_;
};

}  // namespace kelvane::lines
