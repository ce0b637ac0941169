#pragma once

// What the rules of unwrapping ask of one line, found as its characters come (LineLook), and
// the little character classes they share.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rewrite/characters.h"

namespace kelvane::lines {

inline bool IsWs(char32_t c) { return c == ' ' || c == '\t'; }
inline constexpr bool IsAsciiLetter(char32_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// The longest run of letters a rule looks at (a hyphen's word halves); a longer word is
// taken for one the text does not hold.
inline constexpr std::size_t kLongestWord = 256;

// A list item's marker and the white space after it, from the bytes after the line's
// leading white space (at most 8, or all there are when the line ended): true or false, or
// nothing while more bytes could tell.
inline bool IsRuleMark(char32_t c) {
  return c == '=' || c == '-' || c == '*' || c == '_' || c == '~' || c == '#';
}

inline std::optional<bool> ItemMarker(std::string_view probe, bool ended) {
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
  // Most lines start with a letter and a letter or a space: no marker.
  const char start = probe.empty() ? '\0' : probe[0];
  if (IsAsciiLetter(static_cast<unsigned char>(start)) && probe.size() >= 2 && probe[1] != '.' &&
      probe[1] != ')') {
    return false;
  }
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

// A plain line (printable ASCII with no tab, neither starting nor ending with a space; see
// PlainLineAt) that starts with an ASCII letter and no list item (no letter and '.' or ')'),
// as the rules see it: what a LineLook finds in such a line (as LineLook::TakePlainLine takes
// it), from its bytes. It is no rule, heading, item or quote, which the compiler then knows
// too: the rules, written once over either, cost little here.
class LetterLine {
 public:
  LetterLine() = default;
  explicit LetterLine(std::string_view line) : line_(line) {}

  static constexpr bool blank() { return false; }
  static constexpr bool startsWithTab() { return false; }
  static constexpr std::uint64_t leadingSpaces() { return 0; }
  static constexpr bool IsRuleOrHeading() { return false; }
  static constexpr bool IsItem() { return false; }
  static constexpr int level() { return 0; }
  static constexpr bool IsQuoteBreak() { return false; }
  std::uint64_t width() const { return line_.size(); }
  char32_t last() const { return At(line_.size() - 1); }
  char32_t beforeLast() const { return line_.size() >= 2 ? At(line_.size() - 2) : 0; }
  static bool IsHyphenHere(char32_t c) { return c == '-'; }
  static bool IsLetterHere(char32_t c) { return IsAsciiLetter(c); }
  // Its first character, first word and first letters.
  char32_t first() const { return At(0); }
  std::uint64_t firstWordWidth() const {
    const std::size_t space = line_.find(' ');
    return space == std::string_view::npos ? line_.size() : space;
  }
  std::u32string firstLetters() const {
    std::u32string letters;
    for (std::size_t k = 0; k < line_.size() && IsAsciiLetter(At(k)); ++k) {
      if (letters.size() == kLongestWord) break;
      letters += At(k);
    }
    return letters;
  }
  // The letters just before its last character (a hyphen, where a rule asks).
  std::u32string lettersBeforeLast() const {
    std::size_t start = line_.size() - 1;
    while (start > 0 && IsAsciiLetter(At(start - 1))) --start;
    std::u32string letters;
    for (std::size_t k = start; k + 1 < line_.size() && letters.size() < kLongestWord; ++k) {
      letters += At(k);
    }
    return letters;
  }

 private:
  char32_t At(std::size_t i) const { return static_cast<unsigned char>(line_[i]); }
  std::string_view line_;
};

}  // namespace kelvane::lines
