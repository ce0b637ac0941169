#pragma once

// One line of a text, held whole until the breaks around it are decided: its bytes as they
// come (in memory, in a scratch file past a bound, so that a line of any length is held in
// bounded memory), and what the reader of blocks asks of it, counted as the bytes come.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/scratch.h"
#include "rewrite/lines/held_bytes.h"
#include "rewrite/lines/line_splitter.h"
#include "rewrite/simd/block.h"

namespace kelvane::lines {

// Whether bytes hold three spaces in a row, a tab or a 0xA0 byte (of a no-break space): a
// block at a time, where three spaces are a space and the two bytes after it (loads that
// overlap: every start of three lies in some block, and the rest are looked at one by one).
inline bool HasGapMark(std::string_view bytes) {
  using namespace simd;
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  for (; end - p >= static_cast<std::ptrdiff_t>(kBlock + 2); p += kBlock) {
    const Block b = Load(p);
    const Block marks = Equal(b, '\t') | Equal(b, '\xa0') |
                        (Equal(b, ' ') & Equal(Load(p + 1), ' ') & Equal(Load(p + 2), ' '));
    if (AnySet(marks)) return true;
  }
  for (std::size_t spaces = 0; p < end; ++p) {
    if (*p == '\t' || *p == '\xa0') return true;
    spaces = *p == ' ' ? spaces + 1 : 0;
    if (spaces >= 3) return true;
  }
  return false;
}

class HeldLine {
 public:
  HeldLine(ScratchStore& scratch, bool utf8) : all_(scratch), chars_(utf8), utf8_(utf8) {}

  // More of the line's text.
  void Take(std::string_view bytes) {
    const bool first = size_ == 0;
    if (!long_ && head_.size() + bytes.size() <= kHead) {
      head_.append(bytes);
    } else {
      if (!long_) {
        long_ = true;
        all_.Append(head_);
      }
      all_.Append(bytes);
      if (head_.size() < kHead) head_.append(bytes.substr(0, kHead - head_.size()));
    }
    // Printable ASCII, most of a text, is counted a run at a time; any other character as
    // it comes.
    std::size_t at = 0;
    while (at < bytes.size()) {
      if (chars_.AtBoundary()) {
        if (const std::size_t run = PrintableRun(bytes.substr(at)); run > 0) {
          Plain(bytes.substr(at, run));
          at += run;
          continue;
        }
      }
      chars_.Feed(bytes.substr(at, 1),
                  [&](char32_t c, std::string_view raw) { Character(c, raw.size()); });
      ++at;
    }
    // A line that came whole is looked at for gaps in the bytes it came in, not in the copy
    // just made: loads across the copy's stores wait until they are done.
    if (first && !long_ && size_ == bytes.size()) {
      const std::size_t from =
          static_cast<std::size_t>(std::min<std::uint64_t>(leadBytes_, bytes.size()));
      gapMarks_ = HasGapMark(bytes.substr(from)) ? 1 : 0;
    } else {
      gapMarks_ = -1;
    }
  }
  // The line ended with this break (none at the text's end).
  void End(std::string_view lineBreak) { lineBreak_.Set(lineBreak); }
  void Reset() {
    head_.clear();
    if (long_) all_.Clear();
    long_ = false;
    lineBreak_.clear();
    size_ = leadBytes_ = indent_ = columns_ = width_ = bodyEnd_ = 0;
    inLead_ = true;
    formFeed_ = false;
    counted_ = false;  // (Count sets every count afresh)
    gapMarks_ = -1;
  }

  std::uint64_t size() const { return size_; }
  bool blank() const { return bodyEnd_ == 0; }
  // The first bytes of the line (all of them when it is not long).
  std::string_view head() const { return head_; }
  std::uint64_t leadBytes() const { return leadBytes_; }  // of white space at its start
  std::uint64_t indent() const { return indent_; }        // in columns
  std::uint64_t width() const { return width_; }  // columns to its last character not white space
  std::uint64_t bodyEnd() const { return bodyEnd_; }  // bytes to the end of that character
  bool startsWithFormFeed() const { return formFeed_; }
  // What a rule asks of its text after its indentation, counted once, when first asked
  // (most lines are decided without it).
  static constexpr std::size_t kGapColumns = 8;
  struct Counts {
    // Runs of three or more spaces between its words (a table's columns), and the columns
    // the first few start at (after a word) and end at (its next word).
    std::uint64_t gaps = 0;
    std::uint64_t gapStarts[kGapColumns] = {};
    std::uint64_t gapColumns[kGapColumns] = {};
    // Its '|' bytes, its letters and digits against its other characters that are not white
    // space, its spaces and no-break spaces.
    std::uint64_t pipes = 0, letters = 0, symbols = 0, spaces = 0, noBreaks = 0;
  };
  const Counts& counts() const {
    Count();
    return counts_;
  }
  // Whether it may have gaps: three spaces in a row, a tab or a no-break space after its
  // indentation (most lines have none, and need not be counted for them).
  bool MayHaveGaps() const {
    if (gapMarks_ < 0) {
      const std::size_t from =
          static_cast<std::size_t>(std::min<std::uint64_t>(leadBytes_, head_.size()));
      gapMarks_ = HasGapMark(std::string_view(head_).substr(from)) ? 1 : 0;
    }
    return gapMarks_ == 1;
  }
  std::string_view lineBreak() const { return {lineBreak_.data(), lineBreak_.size()}; }

  // The bytes from..to of the line, in order.
  template <class On>
  void Replay(On&& on, std::uint64_t from, std::uint64_t to) {
    if (from >= to) return;
    if (!long_) {
      on(std::string_view(head_).substr(static_cast<std::size_t>(from),
                                        static_cast<std::size_t>(to - from)));
      return;
    }
    std::uint64_t at = from;
    all_.Replay(
        [&](std::string_view chunk) {
          if (at >= to) return;
          const std::size_t n =
              static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), to - at));
          on(chunk.substr(0, n));
          at += n;
        },
        from);
  }
  // The bytes from..to, at most kSlice of them from the end: in the line's memory where it
  // is whole there, else copied into spare.
  std::string_view Slice(std::uint64_t from, std::uint64_t to, std::string& spare) {
    from = std::max(from, to > kSlice ? to - kSlice : 0);
    if (!long_) {
      return std::string_view(head_).substr(static_cast<std::size_t>(from),
                                            static_cast<std::size_t>(to - from));
    }
    spare.clear();
    Replay([&](std::string_view chunk) { spare.append(chunk); }, from, to);
    return spare;
  }

  static constexpr std::uint64_t kSlice = 1024;

 private:
  // A run of printable ASCII: a column a byte. (What is in it is counted when first asked.)
  void Plain(std::string_view run) {
    const char* const start = run.data();
    const char* const end = start + run.size();
    const std::uint64_t bytesBefore = size_, columnsBefore = columns_;
    const char* p = start;
    if (inLead_) {
      while (p < end && *p == ' ') ++p;
      leadBytes_ = bytesBefore + static_cast<std::uint64_t>(p - start);
      indent_ = columnsBefore + static_cast<std::uint64_t>(p - start);
      if (p < end) inLead_ = false;
    }
    const char* last = end;
    while (last > p && last[-1] == ' ') --last;
    size_ += run.size();
    columns_ += run.size();
    if (last > p) {
      bodyEnd_ = bytesBefore + static_cast<std::uint64_t>(last - start);
      width_ = columnsBefore + static_cast<std::uint64_t>(last - start);
    }
  }
  void Character(char32_t c, std::size_t bytes) {
    size_ += bytes;
    const bool ws = c == ' ' || c == '\t' || (utf8_ && c == 0xA0);
    if (inLead_) {
      if (ws || c == '\f') {
        if (c == '\f' && size_ == 1) formFeed_ = true;
        leadBytes_ = size_;
        columns_ = c == '\t' ? (columns_ / 8 + 1) * 8 : c == '\f' ? columns_ : columns_ + 1;
        indent_ = columns_;
        return;
      }
      inLead_ = false;
    }
    if (c == '\t') {
      columns_ = (columns_ / 8 + 1) * 8;
    } else {
      columns_ += utf8_ && IsWide(c) ? 2 : 1;
    }
    if (ws) return;
    width_ = columns_;
    bodyEnd_ = size_;
  }

  // The counts of the line's head, once.
  void Count() const {
    if (counted_) return;
    counted_ = true;
    const std::size_t from =
        static_cast<std::size_t>(std::min<std::uint64_t>(leadBytes_, head_.size()));
    const std::size_t to =
        static_cast<std::size_t>(std::min<std::uint64_t>(bodyEnd_, head_.size()));
    const std::string_view body = std::string_view(head_).substr(from, to > from ? to - from : 0);
    // (The counts in locals, which the compiler keeps in registers; the gaps' columns go
    // straight to counts_.)
    std::uint64_t gaps = 0, pipes = 0, letters = 0, symbols = 0, spaces = 0, noBreaks = 0;
    if (!MayHaveGaps() && AsciiInLineRun(body) == body.size()) {
      // ASCII without gaps, most lines: the rest of its bytes are symbols, '|' among them.
      for (const char b : body) {
        const auto c = static_cast<unsigned char>(b);
        letters +=
            static_cast<unsigned>((c | 0x20) - 'a') < 26 || static_cast<unsigned>(c - '0') < 10;
        pipes += c == '|';
        spaces += c == ' ';
      }
      symbols = body.size() - letters - spaces;
    } else {
      // Any other line a character at a time (the text's UTF-8 is known valid).
      std::uint64_t column = indent_, run = 0, runStart = 0;
      const auto* p = reinterpret_cast<const unsigned char*>(body.data());
      const auto* const end = p + body.size();
      while (p < end) {
        const auto left = static_cast<std::size_t>(end - p);
        if (utf8_ && *p >= 0x80 && left < Utf8Length(*p)) break;  // cut short: no character
        const auto [c, n] = Decode(std::string_view(reinterpret_cast<const char*>(p), left), utf8_);
        p += n;
        if (c == ' ' || c == '\t' || (utf8_ && c == 0xA0)) {
          if (run == 0) runStart = column;
          spaces += c == ' ';
          noBreaks += c == 0xA0;
          run += c == '\t' ? 3 : 1;
          column = c == '\t' ? (column / 8 + 1) * 8 : column + 1;
          continue;
        }
        // A gap ended: the columns it starts at (after a word) and its next word starts at.
        if (run >= 3) {
          if (gaps < kGapColumns) {
            counts_.gapColumns[gaps] = column;
            counts_.gapStarts[gaps] = runStart;
          }
          ++gaps;
        }
        run = 0;
        if (c < 0x80) {
          const bool letter = IsAsciiLetter(c) || (c >= '0' && c <= '9');
          pipes += c == '|';
          letters += letter;
          symbols += !letter;
          ++column;
          continue;
        }
        // Beyond ASCII, as good as a letter (what a text not in UTF-8 holds is not known),
        // but for arrows and drawing.
        const bool drawing =
            utf8_ && ((c >= 0x2190 && c <= 0x21FF) || (c >= 0x2500 && c <= 0x259F));
        letters += !drawing;
        symbols += drawing;
        column += utf8_ && IsWide(c) ? 2 : 1;
      }
    }
    counts_.gaps = gaps;
    counts_.pipes = pipes;
    counts_.letters = letters;
    counts_.symbols = symbols;
    counts_.spaces = spaces;
    counts_.noBreaks = noBreaks;
  }

  static constexpr std::size_t kHead = std::size_t{1} << 16;
  std::string head_;
  HeldBytes all_;  // every byte, once the line is longer than the head
  CharStream chars_;
  bool utf8_;
  bool long_ = false;
  SmallBytes lineBreak_;
  std::uint64_t size_ = 0, leadBytes_ = 0, indent_ = 0, columns_ = 0, width_ = 0, bodyEnd_ = 0;
  bool inLead_ = true;
  bool formFeed_ = false;
  // Counted when first asked (Count).
  mutable bool counted_ = false;
  mutable int gapMarks_ = -1;  // MayHaveGaps, once looked at
  mutable Counts counts_;
};

}  // namespace kelvane::lines
