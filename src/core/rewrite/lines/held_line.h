#pragma once

// One line of a text, held whole until the breaks around it are decided: its bytes as they
// come (in memory, in a scratch file past a bound, so that a line of any length is held in
// bounded memory), and what the reader of blocks asks of it, counted as the bytes come.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/scratch.h"
#include "rewrite/lines/held_bytes.h"
#include "rewrite/lines/line_splitter.h"

namespace kelvane::lines {

// Whether a character is East Asian wide: two columns of a terminal or a man page.
inline bool IsWide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// White space for a join: a space, a tab, and in UTF-8 a no-break space.
inline bool IsJoinSpace(char32_t c) { return c == ' ' || c == '\t' || c == 0xA0; }

class HeldLine {
 public:
  HeldLine(ScratchStore& scratch, bool utf8) : all_(scratch), chars_(utf8), utf8_(utf8) {}

  // More of the line's text.
  void Take(std::string_view bytes) {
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
  }
  // The line ended with this break (none at the text's end).
  void End(std::string_view lineBreak) {
    lineBreak_.Set(lineBreak);
    ended_ = true;
  }
  void Reset() {
    head_.clear();
    if (long_) all_.Clear();
    long_ = ended_ = false;
    lineBreak_.clear();
    size_ = leadBytes_ = indent_ = columns_ = width_ = bodyEnd_ = 0;
    inLead_ = true;
    formFeed_ = false;
    gaps_ = pipes_ = letters_ = symbols_ = spaceRun_ = 0;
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
  // Runs of three or more spaces between its words (a table's columns), its '|' bytes, and
  // its letters and digits against its other characters that are not white space.
  std::uint64_t gaps() const { return gaps_; }
  // The columns its first few gaps end at.
  static constexpr std::size_t kGapColumns = 8;
  const std::uint64_t* gapColumns() const { return gapColumns_; }
  std::uint64_t pipes() const { return pipes_; }
  std::uint64_t letters() const { return letters_; }
  std::uint64_t symbols() const { return symbols_; }
  std::string_view lineBreak() const { return {lineBreak_.data(), lineBreak_.size()}; }

  // The bytes from..to of the line, in order.
  template <class On>
  void Replay(On&& on, std::uint64_t from, std::uint64_t to) {
    if (from >= to) return;
    if (!long_) {
      on(std::string_view(head_).substr(from, to - from));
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
    if (!long_) return std::string_view(head_).substr(from, to - from);
    spare.clear();
    Replay([&](std::string_view chunk) { spare.append(chunk); }, from, to);
    return spare;
  }

  static constexpr std::uint64_t kSlice = 1024;

 private:
  // A run of printable ASCII: a column a byte.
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
    const char* last = nullptr;
    std::uint64_t letters = 0, pipes = 0, others = 0;
    for (; p < end; ++p) {
      const auto b = static_cast<unsigned char>(*p);
      if (b == ' ') {
        ++spaceRun_;
        continue;
      }
      if (spaceRun_ >= 3) Gap(columnsBefore + static_cast<std::uint64_t>(p - start));
      spaceRun_ = 0;
      const bool letter = IsAsciiLetter(b) || (b >= '0' && b <= '9');
      letters += letter;
      others += !letter;
      pipes += b == '|';
      last = p;
    }
    letters_ += letters;
    symbols_ += others;
    pipes_ += pipes;
    size_ += run.size();
    columns_ += run.size();
    if (last != nullptr) {
      bodyEnd_ = bytesBefore + static_cast<std::uint64_t>(last - start) + 1;
      width_ = columnsBefore + static_cast<std::uint64_t>(last - start) + 1;
    }
  }
  // A gap ended: the column its next word starts at.
  void Gap(std::uint64_t column) {
    if (gaps_ < kGapColumns) gapColumns_[gaps_] = column;
    ++gaps_;
  }
  void Count(char32_t c) {
    if (c == '|') ++pipes_;
    // Beyond ASCII, as good as a letter: what a text not in UTF-8 holds is not known.
    const bool drawing = utf8_ && ((c >= 0x2190 && c <= 0x21FF) || (c >= 0x2500 && c <= 0x259F));
    if (IsAsciiLetter(c) || (c >= '0' && c <= '9') || (c >= 0x80 && !drawing)) {
      ++letters_;
    } else {
      ++symbols_;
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
    if (ws) {
      if (c == ' ') ++spaceRun_;
      if (c == '\t') spaceRun_ += 3;
      return;
    }
    if (spaceRun_ >= 3) Gap(columns_ - (utf8_ && IsWide(c) ? 2 : 1));
    spaceRun_ = 0;
    Count(c);
    width_ = columns_;
    bodyEnd_ = size_;
  }

  static constexpr std::size_t kHead = std::size_t{1} << 16;
  std::string head_;
  HeldBytes all_;  // every byte, once the line is longer than the head
  CharStream chars_;
  bool utf8_;
  bool long_ = false;
  bool ended_ = false;
  SmallBytes lineBreak_;
  std::uint64_t size_ = 0, leadBytes_ = 0, indent_ = 0, columns_ = 0, width_ = 0, bodyEnd_ = 0;
  bool inLead_ = true;
  bool formFeed_ = false;
  std::uint64_t gaps_ = 0, pipes_ = 0, letters_ = 0, symbols_ = 0, spaceRun_ = 0;
  std::uint64_t gapColumns_[kGapColumns] = {};
};

}  // namespace kelvane::lines
