#include "rewrite/paragraphs.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/scratch.h"
#include "rewrite/characters.h"

namespace kelvane {
namespace {

bool IsWs(char32_t c) { return c == ' ' || c == '\t'; }
constexpr bool IsAsciiLetter(char32_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// The longest run of letters a rule looks at (a hyphen's word halves); a longer word is
// taken for one the text does not hold.
constexpr std::size_t kLongestWord = 256;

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
            alongside->FeedPlainLine(rest.substr(0, taken.line),
                                     rest.substr(taken.line, taken.breakBytes));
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

// Bytes held back until a decision, in memory up to a bound and in a scratch file beyond.
class HeldBytes {
 public:
  void Append(std::string_view bytes) {
    if (!spill_ && memory_.size() + bytes.size() <= kMemory) {
      memory_.append(bytes);
      return;
    }
    if (!spill_) spill_ = OpenScratch();
    // Gathered, so that the scratch file is written in large pieces, not a byte at a time.
    outgoing_.append(bytes);
    spilled_ += bytes.size();
    if (outgoing_.size() >= kOutgoing) WriteOut();
  }
  bool empty() const { return memory_.empty() && spilled_ == 0; }
  std::uint64_t size() const { return memory_.size() + spilled_; }
  // on(chunk) for every byte held after the first skip, in order.
  template <class On>
  void Replay(On&& on, std::uint64_t skip = 0) {
    if (skip < memory_.size()) {
      on(std::string_view(memory_).substr(static_cast<std::size_t>(skip)));
      skip = 0;
    } else {
      skip -= memory_.size();
    }
    if (!spill_) return;
    WriteOut();
    spill_->Rewind();
    std::string chunk(std::size_t{1} << 16, '\0');
    for (std::uint64_t left = spilled_; left > 0;) {
      const std::size_t n = spill_->Read(
          chunk.data(), static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size())));
      if (n == 0) break;
      left -= n;
      std::string_view got(chunk.data(), n);
      if (skip >= n) {
        skip -= n;
        continue;
      }
      on(got.substr(static_cast<std::size_t>(skip)));
      skip = 0;
    }
  }
  void Clear() {
    memory_.clear();
    outgoing_.clear();
    spill_.reset();
    spilled_ = 0;
  }

 private:
  void WriteOut() {
    spill_->Write(outgoing_.data(), outgoing_.size());
    outgoing_.clear();
  }

  static constexpr std::size_t kMemory = std::size_t{1} << 20;
  static constexpr std::size_t kOutgoing = std::size_t{1} << 16;
  std::string memory_;
  std::string outgoing_;
  std::unique_ptr<Scratch> spill_;
  std::uint64_t spilled_ = 0;
};

// A character or a line break: four bytes at most, held without a string.
class SmallBytes {
 public:
  void Set(std::string_view bytes) {
    size_ = std::min(bytes.size(), sizeof data_);
    std::copy_n(bytes.data(), size_, data_);
  }
  void clear() { size_ = 0; }
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  char data_[4] = {};
  std::size_t size_ = 0;
};

bool IsRuleMark(char32_t c) {
  return c == '=' || c == '-' || c == '*' || c == '_' || c == '~' || c == '#';
}

// A list item's marker and the white space after it, from the bytes after the line's
// leading white space (at most 8, or all there are when the line ended): true or false, or
// nothing while more bytes could tell.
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

// What the rules ask of one line, found as its characters come.
// What LineLook finds of a line, but for its texts: set back to these at each line in one
// assignment.
struct LineFacts {
  std::uint64_t index_ = 0;
  bool ended_ = false;
  bool startsWithTab_ = false;
  bool countingSpaces_ = true;
  std::uint64_t leadingSpaces_ = 0;
  bool quoteMode_ = false;
  bool prefixDone_ = false;
  int level_ = 0;
  std::uint64_t quotePrefixBytes_ = 0;
  bool leadingWs_ = true;
  std::uint64_t leadingWsBytes_ = 0;
  bool blank_ = true;
  bool onlyPrefix_ = true;
  bool ruleLike_ = true;
  char32_t ruleMark_ = 0;
  std::uint64_t ruleCount_ = 0;
  bool headingDecided_ = false;
  bool heading_ = false;
  int hashes_ = 0;
  bool itemDecided_ = false;
  bool item_ = false;
  bool firstKnown_ = false;
  char32_t first_ = 0;
  bool firstWordDone_ = false;
  std::uint64_t firstWordWidth_ = 0;
  bool firstLettersDone_ = false;
  std::uint64_t width_ = 0;
  std::uint64_t widthToLastNonWs_ = 0;
  char32_t previous_ = 0;
  char32_t last_ = 0;
  char32_t beforeLast_ = 0;
};

class LineLook : private LineFacts {
 public:
  LineLook(bool structure, bool utf8) : structure_(structure), utf8_(utf8) {}

  void Take(char32_t c, std::string_view raw) {
    const std::size_t bytes = raw.size();
    const bool ws = IsWs(c);
    if (index_ == 0) {
      startsWithTab_ = c == '\t';
      quoteMode_ = c == '>';
    }
    if (countingSpaces_) {
      if (c == ' ') {
        ++leadingSpaces_;
      } else {
        countingSpaces_ = false;
      }
    }
    // The quote prefix ('>' then '>' and white space) and the part a join drops.
    if (quoteMode_ && !prefixDone_) {
      if (c == '>') {
        ++level_;
      } else if (!ws) {
        prefixDone_ = true;
      }
      if (!prefixDone_) quotePrefixBytes_ += bytes;
    }
    if (!ws && !quoteMode_) prefixDone_ = true;
    if (leadingWs_ && ws) {
      leadingWsBytes_ += bytes;
    } else {
      leadingWs_ = false;
    }
    if (!ws) blank_ = false;
    if (quoteMode_ && c != '>' && !ws) onlyPrefix_ = false;
    // Rule and heading.
    if (!ws) {
      if (!IsRuleMark(c) || (ruleMark_ != 0 && c != ruleMark_)) {
        ruleLike_ = false;
      } else {
        ruleMark_ = c;
        ++ruleCount_;
      }
    }
    if (!headingDecided_) {
      if (c == '#') {
        ++hashes_;
      } else {
        heading_ = hashes_ >= 1 && hashes_ <= 6 && c == ' ';
        headingDecided_ = true;
      }
    }
    // The list item's marker, from the bytes after the leading white space.
    if (!itemDecided_ && !leadingWs_) {
      if (probe_.size() < 8) probe_.append(raw.substr(0, 8 - probe_.size()));
      DecideItem(false);
    }
    // After the part a join drops: its first character, first word and first letters.
    if (!firstKnown_ && AfterDropped(c)) {
      firstKnown_ = true;
      first_ = c;
    }
    if (firstKnown_) {
      if (!firstWordDone_) {
        if (ws) {
          firstWordDone_ = true;
        } else {
          ++firstWordWidth_;
        }
      }
      if (!firstLettersDone_) {
        if (IsLetterHere(c) && firstLetters_.size() < kLongestWord) {
          firstLetters_ += c;
        } else {
          firstLettersDone_ = true;
        }
      }
    }
    // The whole line.
    ++width_;
    if (!ws) {
      widthToLastNonWs_ = width_;
      beforeLast_ = previous_;
      last_ = c;
      if (IsHyphenHere(c)) lettersBeforeLast_ = word_;
    }
    if (IsLetterHere(c)) {
      if (word_.size() < kLongestWord) word_ += c;
    } else {
      word_.clear();
    }
    previous_ = c;
    ++index_;
  }

  // Ready for a new line, keeping the memory its texts had.
  void Reset() {
    // Copied from a constant: a fresh temporary, stored bytewise and read back whole, would
    // stall on every line.
    static const LineFacts kFresh;
    static_cast<LineFacts&>(*this) = kFresh;
    probe_.clear();
    firstLetters_.clear();
    word_.clear();
    lettersBeforeLast_.clear();
  }

  // Whether all a line's start says is known, so that plain bytes (ASCII, no white space,
  // no hyphen, no '>') can be taken in bulk by TakePlain.
  bool Settled() const {
    return !blank_ && firstKnown_ && prefixDone_ && headingDecided_ && itemDecided_ &&
           firstWordDone_ && firstLettersDone_ && !ruleLike_ && !countingSpaces_ &&
           !(quoteMode_ && onlyPrefix_);
  }
  void TakePlain(std::string_view run) {
    width_ += run.size();
    widthToLastNonWs_ = width_;
    beforeLast_ = run.size() >= 2 ? static_cast<unsigned char>(run[run.size() - 2]) : previous_;
    last_ = previous_ = static_cast<unsigned char>(run.back());
    // The letters the run ends with, after those before it when it is letters throughout.
    std::size_t start = run.size();
    while (start > 0 && IsAsciiLetter(run[start - 1])) --start;
    if (start > 0) word_.clear();
    for (std::size_t k = start; k < run.size() && word_.size() < kLongestWord; ++k) {
      word_ += static_cast<unsigned char>(run[k]);
    }
    index_ += run.size();
  }

  // A whole line known to be plain (PlainLineAt): what Take would have found, at once.
  void TakePlainLine(std::string_view line, bool wantLetters) {
    index_ = width_ = widthToLastNonWs_ = line.size();
    ended_ = true;
    countingSpaces_ = leadingWs_ = blank_ = ruleLike_ = false;
    prefixDone_ = headingDecided_ = itemDecided_ = true;
    firstKnown_ = firstWordDone_ = firstLettersDone_ = true;
    first_ = static_cast<unsigned char>(line[0]);
    const std::size_t space = line.find(' ');
    firstWordWidth_ = space == std::string_view::npos ? line.size() : space;
    // Only a join after a hyphen looks at them.
    for (const char c : wantLetters ? line.substr(0, kLongestWord) : std::string_view()) {
      if (!IsAsciiLetter(c)) break;
      firstLetters_ += static_cast<unsigned char>(c);
    }
    last_ = previous_ = static_cast<unsigned char>(line.back());
    beforeLast_ = line.size() >= 2 ? static_cast<unsigned char>(line[line.size() - 2]) : 0;
  }

  // The line ended (a break, or the text's end).
  void End() {
    ended_ = true;
    if (!itemDecided_) DecideItem(true);
    if (!headingDecided_) {
      heading_ = false;
      headingDecided_ = true;
    }
    firstWordDone_ = firstLettersDone_ = prefixDone_ = true;
  }

  bool ended() const { return ended_; }
  bool blank() const { return blank_; }
  bool hasCharacters() const { return index_ > 0; }
  // Whether what a pending join needs of this lower line is known.
  bool KnownForJoin(bool keepShortLines, bool wantLetters) const {
    if (ended_) return true;
    if (blank_ || !firstKnown_) return false;
    if (structure_) {
      if (ruleLike_ || !headingDecided_ || !itemDecided_ || !prefixDone_) return false;
      if (keepShortLines && !firstWordDone_) return false;
    }
    return !wantLetters || firstLettersDone_;
  }

  bool IsRuleOrHeading() const { return (ruleLike_ && ruleCount_ >= 3) || heading_; }
  bool IsItem() const { return item_ && !IsRuleOrHeading(); }
  int level() const { return quoteMode_ ? level_ : 0; }
  bool IsQuoteBreak() const { return quoteMode_ && onlyPrefix_; }
  std::uint64_t leadingSpaces() const { return leadingSpaces_; }
  bool startsWithTab() const { return startsWithTab_; }
  // Bytes a join drops from the line's start.
  std::uint64_t dropped() const {
    return structure_ && quoteMode_ ? quotePrefixBytes_ : leadingWsBytes_;
  }
  char32_t first() const { return firstKnown_ ? first_ : 0; }
  std::uint64_t firstWordWidth() const { return firstWordWidth_; }
  const std::u32string& firstLetters() const { return firstLetters_; }
  std::uint64_t width() const { return widthToLastNonWs_; }
  char32_t last() const { return last_; }
  char32_t beforeLast() const { return beforeLast_; }
  const std::u32string& lettersBeforeLast() const { return lettersBeforeLast_; }

  bool IsLetterHere(char32_t c) const { return utf8_ ? IsLetter(c) : IsAsciiLetter(c); }
  bool IsHyphenHere(char32_t c) const { return c == '-' || (utf8_ && c == 0x2010); }

 private:
  bool AfterDropped(char32_t c) const {
    if (IsWs(c)) return false;
    return !(structure_ && quoteMode_ && c == '>' && !prefixDone_);
  }
  void DecideItem(bool ended) {
    const std::optional<bool> marker = ItemMarker(probe_, ended || probe_.size() >= 8);
    if (marker) {
      item_ = *marker;
      itemDecided_ = true;
    }
  }
  bool structure_;
  bool utf8_;
  std::string probe_;
  std::u32string firstLetters_;
  std::u32string word_;
  std::u32string lettersBeforeLast_;
};

constexpr std::uint64_t kEachByte = 0x0101010101010101u;
constexpr std::uint64_t kHighBits = 0x8080808080808080u;
// Eight bytes of text from at, as one number.
std::uint64_t EightAt(std::string_view text, std::size_t at) {
  std::uint64_t eight;
  std::memcpy(&eight, text.data() + at, sizeof eight);
  return eight;
}
// Whether any byte of eight is below n (n at most 128), or above n (n below 128).
constexpr bool AnyBelow(std::uint64_t eight, std::uint64_t n) {
  return ((eight - kEachByte * n) & ~eight & kHighBits) != 0;
}
constexpr bool AnyAbove(std::uint64_t eight, std::uint64_t n) {
  return (((eight + kEachByte * (127 - n)) | eight) & kHighBits) != 0;
}

// How many bytes text starts with that are printable ASCII (space to '~'): eight at a time,
// for most lines are nothing else.
std::size_t PrintableRun(std::string_view text) {
  std::size_t n = 0;
#if defined(__SSE2__)
  // Sixteen at a time: as signed bytes, printable ones are above 0x1F and below 0x7F.
  for (; n + 16 <= text.size(); n += 16) {
    const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + n));
    const __m128i good = _mm_and_si128(_mm_cmpgt_epi8(sixteen, _mm_set1_epi8(0x1F)),
                                       _mm_cmplt_epi8(sixteen, _mm_set1_epi8(0x7F)));
    const unsigned bad = ~static_cast<unsigned>(_mm_movemask_epi8(good)) & 0xFFFFu;
    if (bad != 0) return n + static_cast<std::size_t>(std::countr_zero(bad));
  }
#endif
  while (n + 8 <= text.size()) {
    const std::uint64_t eight = EightAt(text, n);
    if (AnyBelow(eight, 0x20) || AnyAbove(eight, 0x7E)) break;
    n += 8;
  }
  while (n < text.size()) {
    const auto b = static_cast<unsigned char>(text[n]);
    if (b < 0x20 || b > 0x7E) break;
    ++n;
  }
  return n;
}

// How many bytes text starts with that are ASCII but neither CR nor LF.
std::size_t AsciiInLineRun(std::string_view text) {
  const auto anyIs = [](std::uint64_t eight, unsigned char b) {
    return AnyBelow(eight ^ (kEachByte * b), 1);
  };
  std::size_t n = 0;
#if defined(__SSE2__)
  // Sixteen at a time: a byte from 0x80 up is negative as a signed one.
  for (; n + 16 <= text.size(); n += 16) {
    const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + n));
    const __m128i stop = _mm_or_si128(_mm_cmplt_epi8(sixteen, _mm_setzero_si128()),
                                      _mm_or_si128(_mm_cmpeq_epi8(sixteen, _mm_set1_epi8('\r')),
                                                   _mm_cmpeq_epi8(sixteen, _mm_set1_epi8('\n'))));
    const auto found = static_cast<unsigned>(_mm_movemask_epi8(stop));
    if (found != 0) return n + static_cast<std::size_t>(std::countr_zero(found));
  }
#endif
  while (n + 8 <= text.size()) {
    const std::uint64_t eight = EightAt(text, n);
    if ((eight & kHighBits) != 0 || anyIs(eight, '\r') || anyIs(eight, '\n')) break;
    n += 8;
  }
  while (n < text.size()) {
    const auto b = static_cast<unsigned char>(text[n]);
    if (b >= 0x80 || b == '\r' || b == '\n') break;
    ++n;
  }
  return n;
}

// A line of printable ASCII (no tab), neither starting nor ending with a space, and its
// break, whole at the start of piece (none where there is no such line): most lines are,
// and neither rewriting needs to look at one a character at a time.
LineAndBreak PlainLineAt(std::string_view piece, bool anyBreak) {
  const std::size_t n = PrintableRun(piece);
  if (n == 0 || n + 1 >= piece.size() || piece[0] == ' ' || piece[n - 1] == ' ') return {};
  if (piece[n] == '\r' && piece[n + 1] == '\n') return {n, 2};
  if (anyBreak && (piece[n] == '\r' || piece[n] == '\n')) return {n, 1};
  return {};
}

class Unwrap final : public ParagraphRewriter {
 public:
  Unwrap(const ParagraphOptions& options, const TextSurvey& survey, OutputBuffer& out)
      : options_(options),
        survey_(survey),
        out_(out),
        splitter_(options.lineBreaks, survey.utf8, *this),
        lines_{LineLook(options.structure, survey.utf8), LineLook(options.structure, survey.utf8)} {
  }

  // Most lines are plain and whole in the piece: each is taken at once. Any other goes to the
  // splitter up to its break, a character at a time where it must.
  using ParagraphRewriter::Feed;
  void Feed(std::string_view piece, TextSurveyor* alongside) override {
    splitter_.FeedLines(
        piece,
        [&](std::string_view rest) -> LineAndBreak {
          if (look_->hasCharacters()) return {};
          const LineAndBreak plain = PlainLineAt(rest, options_.lineBreaks == LineBreaks::kAny);
          // Unwrap also wants a letter that starts no list item ("a." or "b)") first, and no
          // hyphen last, for a join to look at.
          const std::size_t n = plain.line;
          if (plain.breakBytes == 0 || !IsAsciiLetter(rest[0]) ||
              (n >= 2 && (rest[1] == '.' || rest[1] == ')')) || rest[n - 1] == '-') {
            SettleSimpleLines();
            return {};
          }
          const std::string_view line = rest.substr(0, n);
          const std::string_view lineBreak = rest.substr(n, plain.breakBytes);
          if (pending_ && upperSimple_ && !options_.keepShortLines && tailWs_.empty() &&
              tailHyphen_.size() == 0 && lookahead_.empty()) {
            // Two such lines join with one space whatever the rules: no rule or heading,
            // item, quote, indentation, hyphen or CJK character is at either side.
            ++counts_.joined;
            out_.Put(' ');
            out_.Put(line.data(), line.size());
            lastSimple_ = line;
            lastSimpleBreak_ = lineBreak;
            return plain;
          }
          SettleSimpleLines();
          TakePlainLine(line, lineBreak);
          upperSimple_ = true;
          return plain;
        },
        alongside);
    // The lines looked at last must outlive the piece.
    SettleSimpleLines();
  }

  void Finish() override {
    SettleSimpleLines();
    splitter_.Finish();
    look_->End();
    if (pending_) {
      if (look_->hasCharacters()) {
        Resolve();
      } else {
        // The text ended with the upper line's break: nothing to join it to.
        FlushTail();
        out_.Put(breakBytes_.data(), breakBytes_.size());
        pending_ = false;
      }
    }
    FlushTail();
  }

  ParagraphCounts Counts() const override { return counts_; }
  // A join always takes a break away, and a hyphen taken away is a change.
  bool Changed() const override { return counts_.joined > 0 || counts_.hyphensRemoved > 0; }

  // From the splitter: a run of plain bytes in a line whose start is known, written as it
  // comes.
  std::size_t Plain(std::string_view piece) {
    if (pending_ || !look_->Settled()) return 0;
    // Plain bytes, and single spaces between them (not at the run's end: white space that
    // ends a line waits).
    const auto plain = [](unsigned char b) { return b < 0x80 && b > ' ' && b != '-' && b != '>'; };
    std::size_t n = 0;
    while (n < piece.size()) {
      const auto b = static_cast<unsigned char>(piece[n]);
      if (plain(b)) {
        ++n;
      } else if (b == ' ' && n > 0 && n + 1 < piece.size() &&
                 plain(static_cast<unsigned char>(piece[n + 1]))) {
        n += 2;
      } else {
        break;
      }
    }
    if (n == 0) return 0;
    FlushTail();
    look_->TakePlain(piece.substr(0, n));
    out_.Put(piece.data(), n);
    return n;
  }

  void Char(char32_t c, std::string_view bytes) {
    look_->Take(c, bytes);
    if (pending_) {
      lookahead_.Append(bytes);
      if (look_->KnownForJoin(options_.keepShortLines, WantsLetters())) Resolve();
      return;
    }
    Emit(c, bytes);
  }

  void Break(std::string_view bytes) {
    look_->End();
    if (pending_) Resolve();
    LineEnded(bytes);
  }

 private:
  // A plain line and its break (PlainLineAt): the join above it decided as for any line,
  // its bytes written as they are (nothing at its end waits for a join), its break pending.
  void TakePlainLine(std::string_view line, std::string_view lineBreak) {
    look_->TakePlainLine(line, pending_ && WantsLetters());
    if (pending_) Resolve();
    out_.Put(line.data(), line.size());
    LineEnded(lineBreak);
  }

  // After a line's break: a blank line's break is written, any other's waits for the next
  // line.
  void LineEnded(std::string_view bytes) {
    upperSimple_ = false;
    if (look_->blank()) {
      FlushTail();
      out_.Put(bytes.data(), bytes.size());
      joinedFromAbove_ = false;
    } else {
      if (!joinedFromAbove_) {
        firstIndent_ = look_->leadingSpaces();
        joinedIsItem_ = options_.structure && look_->IsItem();
      }
      std::swap(upper_, look_);
      breakBytes_.Set(bytes);
      pending_ = true;
    }
    look_->Reset();
  }

  bool IsHyphenLike(char32_t c) const {
    return c == '-' || (survey_.utf8 && (c == 0x2010 || c == 0xAD));
  }
  bool Lowercase(char32_t c) const {
    return survey_.utf8 ? IsLowercaseLetter(c) : c >= 'a' && c <= 'z';
  }
  bool Cjk(char32_t c) const { return survey_.utf8 && JoinsWithoutSpace(c); }
  bool HyphenAfterLetter() const {
    return upper_->IsHyphenHere(upper_->last()) && upper_->IsLetterHere(upper_->beforeLast());
  }
  // Auto hyphens look the lower line's first letters up.
  bool WantsLetters() const { return options_.hyphens == Hyphens::kAuto && HyphenAfterLetter(); }

  // Writes a character of a line, holding back the white space at its end and a hyphen
  // there, which a join may take away.
  void Emit(char32_t c, std::string_view bytes) {
    if (IsWs(c)) {
      tailWs_.Append(bytes);
      return;
    }
    FlushTail();
    if (IsHyphenLike(c)) {
      tailHyphen_.Set(bytes);
      return;
    }
    out_.Put(bytes.data(), bytes.size());
  }

  void FlushTail() {
    out_.Put(tailHyphen_.data(), tailHyphen_.size());
    tailHyphen_.clear();
    tailWs_.Replay([&](std::string_view chunk) { out_.Put(chunk.data(), chunk.size()); });
    tailWs_.Clear();
  }

  bool Joins() const {
    const LineLook& lower = *look_;
    if (lower.blank()) return false;
    if (!options_.structure) return true;
    if (upper_->IsRuleOrHeading() || lower.IsRuleOrHeading() || lower.IsItem() ||
        upper_->level() != lower.level() || upper_->IsQuoteBreak() || lower.IsQuoteBreak()) {
      return false;
    }
    if (!joinedIsItem_ && (lower.startsWithTab() || lower.leadingSpaces() >= firstIndent_ + 2)) {
      return false;
    }
    return !(options_.keepShortLines &&
             upper_->width() + 1 + lower.firstWordWidth() <= survey_.longestLine);
  }

  // The decision at the break between upper_ and the lower line look_->
  void Resolve() {
    pending_ = false;
    const bool join = Joins();
    if (!join) {
      if (!look_->blank()) ++counts_.kept;
      FlushTail();
      out_.Put(breakBytes_.data(), breakBytes_.size());
      joinedFromAbove_ = false;
      Replay(0);
      return;
    }
    ++counts_.joined;
    const char32_t last = upper_->last();
    const char32_t first = look_->first();
    std::string_view separator = " ";
    if (survey_.utf8 && last == 0xAD) {
      tailHyphen_.clear();
      ++counts_.hyphensRemoved;
      separator = "";
    } else if (HyphenAfterLetter()) {
      if (Lowercase(first)) {
        bool remove = options_.hyphens == Hyphens::kJoin;
        if (options_.hyphens == Hyphens::kAuto && survey_.words) {
          const std::u32string& before = upper_->lettersBeforeLast();
          const std::u32string& after = look_->firstLetters();
          remove = survey_.words->words.count(before + after) > 0 &&
                   survey_.words->hyphenated.count(before + last + after) == 0;
        }
        if (remove) {
          tailHyphen_.clear();
          ++counts_.hyphensRemoved;
        }
        separator = "";
      } else if (look_->IsLetterHere(first) || (first >= '0' && first <= '9')) {
        separator = "";
      }
    } else if (Cjk(last) && Cjk(first)) {
      separator = "";
    }
    out_.Put(tailHyphen_.data(), tailHyphen_.size());
    tailHyphen_.clear();
    tailWs_.Clear();
    out_.Put(separator.data(), separator.size());
    joinedFromAbove_ = true;
    Replay(look_->dropped());
  }

  // The last of the simple lines joined without a look at them becomes the upper line, as
  // if it had been looked at: what comes next is decided against it.
  void SettleSimpleLines() {
    if (lastSimple_.empty()) return;
    upper_->Reset();
    upper_->TakePlainLine(lastSimple_, false);
    breakBytes_.Set(lastSimpleBreak_);
    lastSimple_ = {};
  }

  // The lower line's bytes held so far, written as any line's are.
  void Replay(std::uint64_t skip) {
    if (lookahead_.empty()) return;
    CharStream chars(survey_.utf8);
    HeldBytes held = std::move(lookahead_);
    lookahead_ = HeldBytes();
    held.Replay(
        [&](std::string_view chunk) {
          chars.Feed(chunk, [&](char32_t c, std::string_view bytes) { Emit(c, bytes); });
        },
        skip);
  }

  const ParagraphOptions& options_;
  const TextSurvey& survey_;
  OutputBuffer& out_;
  LineSplitter<Unwrap> splitter_;
  LineLook lines_[2];
  LineLook* look_ = &lines_[0];   // the line being read
  LineLook* upper_ = &lines_[1];  // the line above a pending break
  bool pending_ = false;
  SmallBytes breakBytes_;
  HeldBytes lookahead_;  // the lower line's start, while the break above waits
  SmallBytes tailHyphen_;
  HeldBytes tailWs_;
  bool joinedFromAbove_ = false;
  std::uint64_t firstIndent_ = 0;  // of the line joined so far
  bool joinedIsItem_ = false;
  // The line above the pending break is a plain line that starts with a letter starting no
  // item and ends with no hyphen ("simple"); the last of a run of them joined on the fast
  // path, within the piece being fed, and its break.
  bool upperSimple_ = false;
  std::string_view lastSimple_;
  std::string_view lastSimpleBreak_;
  ParagraphCounts counts_;
};

class Join final : public ParagraphRewriter {
 public:
  // Public for the splitter, which calls Char and Break.
  Join(const ParagraphOptions& options, const TextSurvey& survey, OutputBuffer& out)
      : options_(options),
        survey_(survey),
        out_(out),
        splitter_(options.lineBreaks, survey.utf8, *this) {}

  // A plain line at a line's start is taken whole; any other goes to the splitter.
  using ParagraphRewriter::Feed;
  void Feed(std::string_view piece, TextSurveyor* alongside) override {
    splitter_.FeedLines(
        piece,
        [&](std::string_view rest) -> LineAndBreak {
          if (!atLineStart_) return {};
          const LineAndBreak plain = PlainLineAt(rest, options_.lineBreaks == LineBreaks::kAny);
          if (plain.breakBytes == 0) return {};
          const std::string_view line = rest.substr(0, plain.line);
          const std::string_view lineBreak = rest.substr(plain.line, plain.breakBytes);
          if (seenNonBlank_ && changed_ && last_ < 0x80 && tailWs_.empty()) {
            // After an ASCII character no CJK rule applies, and a text known to change
            // needs no look at what the gap was: the joining string, the line, its break
            // left out.
            out_.Put(options_.joinWith.data(), options_.joinWith.size());
            ++counts_.joined;
            out_.Put(line.data(), line.size());
            last_ = static_cast<unsigned char>(line.back());
            gapSize_ = 0;
            gapMatches_ = true;
            Dropped(lineBreak);
            lastBreak_.Set(lineBreak);
            endedWithBreak_ = true;
            return plain;
          }
          endedWithBreak_ = false;
          StartLine(static_cast<unsigned char>(line[0]));
          out_.Put(line.data(), line.size());
          last_ = static_cast<unsigned char>(line.back());
          Break(lineBreak);
          return plain;
        },
        alongside);
  }
  void Finish() override {
    splitter_.Finish();
    // White space that ends the text is dropped.
    tailWs_.Replay([&](std::string_view chunk) { Dropped(chunk); });
    tailWs_.Clear();
    // What follows the last line is dropped but for the break that ended it.
    if (endedWithBreak_ && seenNonBlank_) {
      out_.Put(lastBreak_.data(), lastBreak_.size());
      changed_ = changed_ || !GapIs({lastBreak_.data(), lastBreak_.size()});
    } else {
      changed_ = changed_ || gapSize_ > 0;
    }
  }
  ParagraphCounts Counts() const override { return counts_; }
  bool Changed() const override { return changed_; }

  // From the splitter: plain bytes inside a line are written as they come.
  std::size_t Plain(std::string_view piece) {
    if (atLineStart_) return 0;
    const auto plain = [](unsigned char b) { return b < 0x80 && b > ' '; };
    std::size_t n = 0;
    while (n < piece.size()) {
      const auto b = static_cast<unsigned char>(piece[n]);
      if (plain(b)) {
        ++n;
      } else if ((b == ' ' || b == '\t') && n > 0 && n + 1 < piece.size() &&
                 plain(static_cast<unsigned char>(piece[n + 1]))) {
        n += 2;
      } else {
        break;
      }
    }
    if (n == 0) return 0;
    endedWithBreak_ = false;
    tailWs_.Replay([&](std::string_view chunk) { out_.Put(chunk.data(), chunk.size()); });
    tailWs_.Clear();
    out_.Put(piece.data(), n);
    last_ = static_cast<unsigned char>(piece[n - 1]);
    return n;
  }

  void Char(char32_t c, std::string_view bytes) {
    endedWithBreak_ = false;
    if (IsWs(c)) {
      if (atLineStart_) {
        Dropped(bytes);
      } else {
        tailWs_.Append(bytes);
      }
      return;
    }
    if (atLineStart_) {
      StartLine(c);
    } else {
      tailWs_.Replay([&](std::string_view chunk) { out_.Put(chunk.data(), chunk.size()); });
      tailWs_.Clear();
    }
    out_.Put(bytes.data(), bytes.size());
    last_ = c;
  }

  void Break(std::string_view bytes) {
    tailWs_.Replay([&](std::string_view chunk) { Dropped(chunk); });
    tailWs_.Clear();
    Dropped(bytes);
    atLineStart_ = true;
    lastBreak_.Set(bytes);
    endedWithBreak_ = true;
  }

 private:
  // A line's first character c, not white space: what joins it to the line before.
  void StartLine(char32_t c) {
    atLineStart_ = false;
    tailWs_.Clear();
    std::string_view separator;
    if (seenNonBlank_) {
      const bool cjk = options_.joinWith == " " && survey_.utf8 && JoinsWithoutSpace(last_) &&
                       JoinsWithoutSpace(c);
      if (!cjk) separator = options_.joinWith;
      out_.Put(separator.data(), separator.size());
      ++counts_.joined;
    }
    // What was dropped between the lines (before the first: nothing may be) is the same
    // bytes as what took its place, or the text changed.
    changed_ = changed_ || !GapIs(separator);
    gapSize_ = 0;
    gapMatches_ = true;
    seenNonBlank_ = true;
  }

  // Bytes left out between two lines (or at the ends), compared as they go with what takes
  // their place: the joining string (or, after the last line, its break).
  void Dropped(std::string_view bytes) {
    for (const char c : bytes) {
      if (gapSize_ < sizeof gapStart_) gapStart_[gapSize_] = c;
      if (gapSize_ >= options_.joinWith.size() || options_.joinWith[gapSize_] != c) {
        gapMatches_ = false;
      }
      ++gapSize_;
    }
  }
  bool GapIs(std::string_view text) const {
    if (gapSize_ != text.size()) return false;
    if (text == options_.joinWith) return gapMatches_;
    return gapSize_ <= sizeof gapStart_ && text == std::string_view(gapStart_, gapSize_);
  }

 private:
  const ParagraphOptions& options_;
  const TextSurvey& survey_;
  OutputBuffer& out_;
  LineSplitter<Join> splitter_;
  HeldBytes tailWs_;
  bool atLineStart_ = true;
  bool seenNonBlank_ = false;
  bool endedWithBreak_ = false;
  SmallBytes lastBreak_;
  char32_t last_ = 0;
  ParagraphCounts counts_;
  bool changed_ = false;
  std::uint64_t gapSize_ = 0;
  bool gapMatches_ = true;  // the gap so far is the joining string's start
  char gapStart_[4] = {};
};

// A text in which join finds no line (nothing but white space and breaks) stays as it is.
class AsItIs final : public ParagraphRewriter {
 public:
  explicit AsItIs(OutputBuffer& out) : out_(out) {}
  using ParagraphRewriter::Feed;
  void Feed(std::string_view piece, TextSurveyor* alongside) override {
    if (alongside != nullptr) alongside->Feed(piece);
    out_.Put(piece.data(), piece.size());
  }
  void Finish() override {}
  ParagraphCounts Counts() const override { return {}; }
  bool Changed() const override { return false; }

 private:
  OutputBuffer& out_;
};

}  // namespace

// ---- The survey ----

class TextSurveyor::State {
 public:
  State(const ParagraphOptions& options, bool collectWords, std::size_t wordMemory)
      : any_(options.lineBreaks == LineBreaks::kAny),
        collectWords_(collectWords),
        wordMemory_(wordMemory),
        words_(std::make_shared<TextWords>()) {}

  void Feed(std::string_view piece) {
    const char* p = piece.data();
    const char* const end = p + piece.size();
    while (p < end) {
      // ASCII inside a line, where no words are gathered: only its length and whether it is
      // blank are wanted.
      if (!collectWords_ && need_ == 0 && !carriedCr_) {
        const char* const run =
            p + AsciiInLineRun(std::string_view(p, static_cast<std::size_t>(end - p)));
        if (run > p) {
          const char* last = run;
          while (last > p && (last[-1] == ' ' || last[-1] == '\t')) --last;
          lineBytes_ += static_cast<std::uint64_t>(run - p);
          lineChars_ += static_cast<std::uint64_t>(run - p);
          if (last > p) {
            blank_ = false;
            bytesToLastNonWs_ = lineBytes_ - static_cast<std::uint64_t>(run - last);
            charsToLastNonWs_ = lineChars_ - static_cast<std::uint64_t>(run - last);
            for (const char* b = std::max(p, last - 3); b < last; ++b) {
              KeepTail(static_cast<unsigned char>(*b));
            }
          }
          p = run;
          if (p == end) break;
        }
        // The break that ends such a line, without going byte by byte.
        if (*p == '\r' && p + 1 < end && (p[1] == '\n' || any_)) {
          EndLine();
          p += p[1] == '\n' ? 2 : 1;
          continue;
        }
        if (*p == '\n' && any_) {
          EndLine();
          ++p;
          continue;
        }
      }
      Byte(static_cast<unsigned char>(*p++));
    }
  }

  void FeedPlainLine(std::string_view line, std::string_view lineBreak) {
    if (collectWords_ || need_ != 0 || carriedCr_ || lineBytes_ != 0) {
      Feed(line);
      Feed(lineBreak);
      return;
    }
    // What EndLine would make of it; no word is gathered, so the rest stays as at a line's
    // start.
    anyNonBlank_ = true;
    if (line.back() == '-') hyphenAtLineEnd_ = true;
    longestBytes_ = std::max<std::uint64_t>(longestBytes_, line.size());
    longestChars_ = std::max<std::uint64_t>(longestChars_, line.size());
  }

  // Whether a line ends with '-' or U+2010 (or bytes that may be one): only then can a
  // hyphen be taken away at a join.
  bool SawHyphenAtLineEnd() const { return hyphenAtLineEnd_; }

  TextSurvey Finish() {
    if (carriedCr_) {
      carriedCr_ = false;
      if (any_) {
        EndLine();
      } else {
        Content('\r');
      }
    }
    if (need_ != 0) utf8_ = false;  // a character cut short at the end
    EndWord();
    EndLine();
    TextSurvey survey;
    survey.utf8 = utf8_;
    survey.longestLine = utf8_ ? longestChars_ : longestBytes_;
    survey.anyNonBlankLine = anyNonBlank_;
    survey.wordsOverflowed = overflowed_;
    if (collectWords_ && !overflowed_) {
      if (!utf8_) AsciiWordsOnly();
      survey.words = words_;
    }
    return survey;
  }

 private:
  void Byte(unsigned char b) {
    // A character cut short (by a line break, or any byte that cannot continue it) ends
    // there: the text is not UTF-8, and this byte starts afresh.
    if (need_ != 0 && (b & 0xC0) != 0x80) {
      need_ = 0;
      Invalid();
    }
    if (carriedCr_) {
      carriedCr_ = false;
      if (b == '\n') {
        EndLine();
        return;
      }
      if (any_) {
        EndLine();
      } else {
        Content('\r');
      }
    }
    if (b == '\r') {
      carriedCr_ = true;
      return;
    }
    if (b == '\n' && any_) {
      EndLine();
      return;
    }
    Content(b);
  }

  // A byte of a line: the UTF-8 check, the widths, the words.
  void Content(unsigned char b) {
    const bool ws = b == ' ' || b == '\t';
    ++lineBytes_;
    if ((b & 0xC0) != 0x80) ++lineChars_;
    if (!ws) {
      blank_ = false;
      bytesToLastNonWs_ = lineBytes_;
      charsToLastNonWs_ = lineChars_;
      KeepTail(b);
    }
    // UTF-8, checked as the reference checks it; a character is decoded for the words.
    if (need_ == 0) {
      if (b < 0x80) {
        Character(b);
        return;
      }
      need_ = b >= 0xC2 && b <= 0xDF   ? 1
              : b >= 0xE0 && b <= 0xEF ? 2
              : b >= 0xF0 && b <= 0xF4 ? 3
                                       : 0;
      if (need_ == 0) {
        Invalid();
        return;
      }
      total_ = need_;
      code_ = b & (need_ == 1 ? 0x1Fu : need_ == 2 ? 0x0Fu : 0x07u);
      return;
    }
    code_ = code_ << 6 | (b & 0x3Fu);
    if (--need_ > 0) return;
    const char32_t least = total_ == 1 ? 0x80 : total_ == 2 ? 0x800 : 0x10000;
    if (code_ < least || code_ > 0x10FFFF || (code_ >= 0xD800 && code_ <= 0xDFFF)) {
      Invalid();
      return;
    }
    Character(code_);
  }

  void Invalid() {
    utf8_ = false;
    Character(0xFFFD);  // a non-letter between words
  }

  void Character(char32_t c) {
    if (!collectWords_ || overflowed_) return;
    const bool letter = IsLetter(c) || IsAsciiLetter(c);
    if (letter) {
      if (word_.size() < kLongestWord) word_ += c;
      return;
    }
    EndWord();
    // A single hyphen between two words: "well-known".
    if (!previousWord_.empty() && (c == '-' || c == 0x2010)) {
      hyphen_ = c;
      return;
    }
    previousWord_.clear();
  }

  void EndWord() {
    if (word_.empty()) {
      if (hyphen_ != 0) previousWord_.clear();
      hyphen_ = 0;
      return;
    }
    if (hyphen_ != 0 && !previousWord_.empty()) {
      Keep(words_->hyphenated, previousWord_ + hyphen_ + word_);
    }
    Keep(words_->words, word_);
    previousWord_ = std::move(word_);
    word_.clear();
    hyphen_ = 0;
  }

  void Keep(std::set<std::u32string>& set, const std::u32string& word) {
    if (overflowed_) return;
    if (set.insert(word).second) kept_ += word.size() * sizeof(char32_t) + 64;
    if (kept_ > wordMemory_) {
      overflowed_ = true;
      words_ = std::make_shared<TextWords>();
    }
  }

  // The last three bytes of a line that are not white space, the last lowest.
  void KeepTail(unsigned char b) { tail_ = (tail_ << 8 | b) & 0xFFFFFFu; }

  void EndLine() {
    EndWord();
    previousWord_.clear();
    hyphen_ = 0;
    if (!blank_) anyNonBlank_ = true;
    if ((tail_ & 0xFFu) == '-' || tail_ == 0xE28090u) hyphenAtLineEnd_ = true;
    tail_ = 0;
    longestBytes_ = std::max(longestBytes_, bytesToLastNonWs_);
    longestChars_ = std::max(longestChars_, charsToLastNonWs_);
    blank_ = true;
    lineBytes_ = lineChars_ = bytesToLastNonWs_ = charsToLastNonWs_ = 0;
  }

  // In a text that is not UTF-8 only ASCII letters are letters: each word kept is split at
  // the others, and a hyphenated pair keeps the ASCII letters next to its hyphen.
  void AsciiWordsOnly() {
    auto words = std::make_shared<TextWords>();
    for (const std::u32string& word : words_->words) {
      std::u32string run;
      for (const char32_t c : word) {
        if (IsAsciiLetter(c)) {
          run += c;
        } else if (!run.empty()) {
          words->words.insert(run);
          run.clear();
        }
      }
      if (!run.empty()) words->words.insert(run);
    }
    for (const std::u32string& pair : words_->hyphenated) {
      const std::size_t hyphen = pair.find(U'-');
      if (hyphen == std::u32string::npos) continue;  // U+2010 is no hyphen in such a text
      std::size_t from = hyphen;
      while (from > 0 && IsAsciiLetter(pair[from - 1])) --from;
      std::size_t to = hyphen + 1;
      while (to < pair.size() && IsAsciiLetter(pair[to])) ++to;
      if (from < hyphen && to > hyphen + 1) words->hyphenated.insert(pair.substr(from, to - from));
    }
    words_ = std::move(words);
  }

  bool any_;
  bool collectWords_;
  std::size_t wordMemory_;
  bool carriedCr_ = false;
  bool utf8_ = true;
  int need_ = 0;
  int total_ = 0;
  char32_t code_ = 0;
  bool blank_ = true;
  bool anyNonBlank_ = false;
  std::uint64_t lineBytes_ = 0, lineChars_ = 0;
  std::uint64_t bytesToLastNonWs_ = 0, charsToLastNonWs_ = 0;
  std::uint64_t longestBytes_ = 0, longestChars_ = 0;
  std::u32string word_;
  std::u32string previousWord_;
  char32_t hyphen_ = 0;
  std::size_t kept_ = 0;
  bool overflowed_ = false;
  std::shared_ptr<TextWords> words_;
  std::uint32_t tail_ = 0;
  bool hyphenAtLineEnd_ = false;
};

TextSurveyor::TextSurveyor(const ParagraphOptions& options, std::size_t wordMemory)
    : state_(std::make_unique<State>(options, false, wordMemory)),
      options_(options),
      wordMemory_(wordMemory) {
  if (options.hyphens == Hyphens::kAuto) survey_.words = std::make_shared<TextWords>();
}
TextSurveyor::~TextSurveyor() = default;
void TextSurveyor::Feed(std::string_view piece) { state_->Feed(piece); }

void TextSurveyor::FeedPlainLine(std::string_view line, std::string_view lineBreak) {
  state_->FeedPlainLine(line, lineBreak);
}

bool TextSurveyor::NextReading() {
  if (done_) return false;
  if (gatheringWords_) {
    const TextSurvey words = state_->Finish();
    survey_.words = words.words;
    survey_.wordsOverflowed = words.wordsOverflowed;
    done_ = true;
    return false;
  }
  std::shared_ptr<const TextWords> none = std::move(survey_.words);
  survey_ = state_->Finish();
  if (none && state_->SawHyphenAtLineEnd()) {
    state_ = std::make_unique<State>(options_, true, wordMemory_);
    gatheringWords_ = true;
    return true;
  }
  survey_.words = std::move(none);
  done_ = true;
  return false;
}

TextSurvey TextSurveyor::Finish() {
  // A reading left unended is ended here; one more wanted means the caller fed too little.
  if (!done_ && NextReading()) throw std::logic_error("the survey wants the text read again");
  return survey_;
}

std::unique_ptr<ParagraphRewriter> MakeUnwrapRewriter(const ParagraphOptions& options,
                                                      const TextSurvey& survey, OutputBuffer& out) {
  return std::make_unique<Unwrap>(options, survey, out);
}

std::unique_ptr<ParagraphRewriter> MakeJoinRewriter(const ParagraphOptions& options,
                                                    const TextSurvey& survey, OutputBuffer& out) {
  if (!survey.anyNonBlankLine) return std::make_unique<AsItIs>(out);
  return std::make_unique<Join>(options, survey, out);
}

}  // namespace kelvane
