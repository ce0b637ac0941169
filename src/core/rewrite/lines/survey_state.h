#pragma once

// The survey's state, in a header so that its step for a whole plain line is inlined into the
// rewriters' walk, which hands it each such line as it takes it (a surveyor alongside).
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rewrite/characters.h"
#include "rewrite/lines/line_marks.h"
#include "rewrite/lines/paragraphs.h"
#include "rewrite/simd/scan.h"

namespace kelvane {

class TextSurveyor::State {
 public:
  // A reading that gathers words knows from the one before whether the text is UTF-8: in one
  // that is not, only ASCII letters are letters.
  State(const ParagraphOptions& options, bool collectWords, std::size_t wordMemory,
        bool utf8 = true)
      : walker_(options.lineBreaks),
        hyphenWords_(!collectWords && options.hyphens == Hyphens::kAuto),
        collectWords_(collectWords),
        wordsUtf8_(utf8),
        wordMemory_(wordMemory),
        words_(std::make_shared<TextWords>()) {}

  // The text's line breaks are found by the shared walker, which tells Text, Other and Break.
  void Feed(std::string_view piece) {
    walker_.Feed(piece.data(), piece.data() + piece.size(), *this);
  }

  // What the walker tells: text up to the next byte that may begin a break, a lone CR that is
  // text, a break.
  const char* Text(const char* p, const char* end, std::uint64_t&) {
    // The first byte begins no break (an LF is text with CR LF breaks); the text goes on to
    // the next CR or LF, which the scan of its ASCII stops at too.
    do {
      p = Step(p, end);
    } while (p < end && *p != '\r' && *p != '\n');
    return p;
  }
  void Other(const char* p, const char* end) {
    while (p < end) p = Step(p, end);
  }
  void Break(const char*, std::size_t, std::uint64_t) {
    CutShort();
    EndLine();
  }

  void FeedPlainLine(std::string_view line, std::string_view lineBreak) {
    if (collectWords_ || hyphenWords_ || need_ != 0 || walker_.Carrying() || lineBytes_ != 0) {
      Feed(line);
      Feed(lineBreak);
      return;
    }
    // What EndLine would make of it; no word is gathered, so the rest stays as at a line's
    // start.
    anyNonBlank_ = true;
    if (EndsWithHyphen(static_cast<unsigned char>(line.back()))) hyphenAtLineEnd_ = true;
    longestBytes_ = std::max<std::uint64_t>(longestBytes_, line.size());
    longestChars_ = std::max<std::uint64_t>(longestChars_, line.size());
    ++widths_[std::min<std::size_t>(line.size(), kWidths - 1)];
    indents_[0] += line.size();
    ++nonBlankLines_;
    walker_.PassedBreak();
  }

  // Whether a line ends with '-' or U+2010 (or bytes that may be one): only then can a
  // hyphen be taken away at a join.
  bool SawHyphenAtLineEnd() const { return hyphenAtLineEnd_; }

  // The letters around each hyphen that ends a line before one that starts with letters
  // (lowercase ASCII), where they are all that a look-up of a word asks of the text: read
  // exactly as the reader of blocks reads them, in a UTF-8 text, no U+2010 at a line's end
  // asking (the text holds one inside a line), and within the memory for words.
  bool HyphenWordsKnown(const TextSurvey& survey) const {
    std::size_t bytes = 0;
    // (Each pair's two words, in a set and in the set of those found, about 64 bytes each
    // over their letters.)
    for (const auto& [before, after] : hyphenPairs_)
      bytes += 4 * (before.size() + after.size() + 64);
    return hyphenWords_ && !hyphenWordsUnknown_ && survey.utf8 &&
           !(u2010AtLineEnd_ && survey.u2010Inside) && bytes <= wordMemory_;
  }
  std::vector<std::pair<std::string, std::string>> TakeHyphenPairs() {
    return std::move(hyphenPairs_);
  }

  TextSurvey Finish() {
    walker_.Finish(*this);          // a CR that ends the text: a break with any breaks, else text
    if (need_ != 0) utf8_ = false;  // a character cut short at the end
    EndWord();
    EndLine();
    TextSurvey survey;
    survey.utf8 = utf8_;
    survey.longestLine = utf8_ ? longestChars_ : longestBytes_;
    // The width: the longest of the lines that are not the longest tenth (a URL, a leader
    // line or a table row is no measure of the prose). Past the widest that text is wrapped
    // at, the text was not wrapped (it was unwrapped already, say).
    for (std::uint64_t seen = 0, width = kWidths; width-- > 0;) {
      seen += widths_[static_cast<std::size_t>(width)];
      if (seen * 10 > nonBlankLines_) {
        survey.wrapped = width <= kWidestWrap;
        // A few lines tell no width.
        survey.typicalWidth = survey.wrapped && nonBlankLines_ >= kLinesForAWidth ? width : 0;
        break;
      }
    }
    // A text of pages (a PDF's) was set in a proportional font: its prose gathers within a few
    // columns short of its width, and where a tenth of the lines lie within 8 columns of a
    // greater width (short lines of code or a synopsis pulled the tenth-longest down), that
    // is the width. (A text of fixed columns has its width exactly.)
    if (survey.typicalWidth != 0 && paged_) {
      for (std::uint64_t width = kWidestWrap; width > survey.typicalWidth; --width) {
        std::uint64_t near = 0;
        for (std::uint64_t w = width - 8; w <= width; ++w)
          near += widths_[static_cast<std::size_t>(w)];
        if (near * 10 > nonBlankLines_) {
          survey.typicalWidth = width;
          break;
        }
      }
    }
    // Wide lines that mostly end inside a sentence were wrapped, and run together (a PDF's
    // text extractor does): the text's width is that of its other lines. Unwrapped
    // paragraphs end their sentences.
    if (!survey.wrapped && wideSentenceEnds_ * 2 < wideLines_ &&
        nonBlankLines_ >= kLinesForAWidth) {
      std::uint64_t lines = 0;
      for (std::size_t width = 0; width <= kWidestWrap; ++width) lines += widths_[width];
      for (std::uint64_t seen = 0, width = kWidestWrap + 1; width-- > 0;) {
        seen += widths_[static_cast<std::size_t>(width)];
        if (seen * 10 > lines) {
          survey.wrapped = true;
          survey.typicalWidth = width;
          break;
        }
      }
    }
    // Whether its lines gather just short of the width, as a wrapped text's do (a text
    // unwrapped once has few there: its paragraphs are long lines, the rest short).
    if (survey.typicalWidth != 0) {
      std::uint64_t near = 0;
      for (std::uint64_t w = survey.typicalWidth > 10 ? survey.typicalWidth - 9 : 0;
           w <= survey.typicalWidth; ++w) {
        near += widths_[static_cast<std::size_t>(w)];
      }
      survey.fillsWidth = near * 100 >= nonBlankLines_ * kFillShare;
    }
    survey.bodyIndent = static_cast<std::uint64_t>(
        std::max_element(indents_.begin(), indents_.end()) - indents_.begin());
    survey.flowed = flowedLines_ * 2 > nonBlankLines_;
    survey.u2010Inside = u2010Inside_;
    survey.anyNonBlankLine = anyNonBlank_;
    survey.wordsOverflowed = overflowed_;
    if (collectWords_ && !overflowed_) {
      survey.words = words_;
    }
    return survey;
  }

 private:
  // From p: a run of ASCII where no words are gathered (only the line's length and whether it
  // is blank are wanted), up to a CR or LF; or one byte. Returns where it stopped.
  const char* Step(const char* p, const char* end) {
    if (collectWords_ && need_ == 0) {
      // Gathering words, a run of ASCII is only its letters and what parts them.
      const char* const run =
          p + AsciiInLineRun(std::string_view(p, static_cast<std::size_t>(end - p)));
      if (run > p) {
        // (The word's state in a local: the compiler keeps it in registers.)
        Word word = word_;
        for (const char* b = p; b < run; ++b) {
          const auto c = static_cast<unsigned char>(*b);
          if (lines::IsAsciiLetter(c)) {
            word.Add(c | 0x20u);
            continue;
          }
          // White space or a mark between words, with no word or hyphen pending: nothing.
          if (word.letters == 0 && hyphen_ == 0 && !previousWord_) continue;
          word_ = word;
          NotLetter(c);
          word = word_;
        }
        word_ = word;
        return run;
      }
    }
    if (!collectWords_ && need_ == 0) {
      const char* const run =
          p + AsciiInLineRun(std::string_view(p, static_cast<std::size_t>(end - p)));
      if (run > p) {
        const char* last = run;
        while (last > p && (last[-1] == ' ' || last[-1] == '\t')) --last;
        if (hyphenWords_) HyphenWords(p, run, last, end);
        lineBytes_ += static_cast<std::uint64_t>(run - p);
        lineChars_ += static_cast<std::uint64_t>(run - p);
        Columns(p, run, last);
        if (last > p) {
          blank_ = false;
          bytesToLastNonWs_ = lineBytes_ - static_cast<std::uint64_t>(run - last);
          charsToLastNonWs_ = lineChars_ - static_cast<std::uint64_t>(run - last);
          // The run's last three bytes that are not white space, as the byte at a time
          // path keeps them (white space inside the run is no part of the tail).
          unsigned char kept[3];
          int found = 0;
          for (const char* b = last; b > p && found < 3; --b) {
            if (b[-1] != ' ' && b[-1] != '\t') kept[found++] = static_cast<unsigned char>(b[-1]);
          }
          while (found > 0) KeepTail(kept[--found]);
        }
        return run;
      }
    }
    const auto b = static_cast<unsigned char>(*p);
    // A character cut short by a byte that cannot continue it ends there: the text is not
    // UTF-8, and this byte starts afresh.
    if ((b & 0xC0) != 0x80) CutShort();
    Content(b);
    return p + 1;
  }

  // The columns of a run of ASCII (no break in it); from last on its bytes are white space.
  void Columns(const char* p, const char* run, const char* last) {
    // A form feed that starts a line starts a page (as a PDF's text extractor writes it).
    if (lineBytes_ == static_cast<std::uint64_t>(run - p) && *p == '\f') paged_ = true;
    for (; p < run && inIndent_; ++p) {
      if (*p == ' ') {
        ++columns_;
      } else if (*p == '\t') {
        columns_ = (columns_ / 8 + 1) * 8;
      } else {
        inIndent_ = false;
        indent_ = columns_;
        break;
      }
    }
    if (p >= run) return;
    if (last > p) {
      if (u2010Pending_) u2010Inside_ = true;
      u2010Pending_ = false;
    }
    if (std::memchr(p, '\t', static_cast<std::size_t>(run - p)) == nullptr) {
      columns_ += static_cast<std::uint64_t>(run - p);
      if (last > p) columnsToLastNonWs_ = columns_ - static_cast<std::uint64_t>(run - last);
    } else {
      for (const char* b = p; b < run; ++b) {
        columns_ = *b == '\t' ? (columns_ / 8 + 1) * 8 : columns_ + 1;
        if (b < last) columnsToLastNonWs_ = columns_;
      }
    }
    // The white space after the last byte that is not: this run's, or more of it.
    if (last > p) {
      trailing_ = static_cast<std::uint64_t>(run - last);
      trailingTab_ = std::memchr(last, '\t', static_cast<std::size_t>(trailing_)) != nullptr;
    } else {
      trailing_ += static_cast<std::uint64_t>(run - p);
      trailingTab_ =
          trailingTab_ || std::memchr(p, '\t', static_cast<std::size_t>(run - p)) != nullptr;
    }
  }

  // A character beyond ASCII, decoded: its columns.
  void WideColumns(char32_t c) {
    if (inIndent_ && c != 0xA0) {
      inIndent_ = false;
      indent_ = columns_;
    }
    columns_ += lines::IsWide(c) ? 2 : 1;
    if (c == 0xA0) {
      ++trailing_;
      trailingTab_ = true;  // no space of format=flowed's
    } else {
      columnsToLastNonWs_ = columns_;
      trailing_ = 0;
      trailingTab_ = false;
      if (u2010Pending_) u2010Inside_ = true;
      u2010Pending_ = c == 0x2010;
    }
  }

  // A character cut short (by a line break, or a byte that cannot continue it).
  void CutShort() {
    if (need_ == 0) return;
    need_ = 0;
    Invalid();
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
      // (A no-break space, C2 A0, is white space to the reader: a hyphen before it ends the
      // line there.)
      if (b != 0xC2 && b != 0xA0) runHyphen_ = false;
    }
    if (b < 0x80 && need_ == 0) {
      const char byte = static_cast<char>(b);
      Columns(&byte, &byte + 1, ws ? &byte : &byte + 1);
    }
    // UTF-8, checked as the reference checks it; a character is decoded for the words.
    if (need_ == 0) {
      if (b < 0x80) {
        if (hyphenWords_) HyphenWordsCharacter(b);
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
    if (hyphenWords_) HyphenWordsCharacter(code_);
    WideColumns(code_);
    Character(code_);
  }

  void Invalid() {
    utf8_ = false;
    WideColumns(0xFFFD);
    Character(0xFFFD);  // a non-letter between words
  }

  void Character(char32_t c) {
    if (!collectWords_ || overflowed_) return;
    const bool letter = wordsUtf8_ ? IsLetter(c) : lines::IsAsciiLetter(c);
    if (letter) {
      word_.Add(lines::Lowercase(c));
    } else {
      NotLetter(c);
    }
  }

  // A word is gathered as the hash of its letters as they come (TextWords::Hash of them),
  // and, after a word and a hyphen, the hash of the two hyphenated: no string is built.
  static constexpr std::uint64_t kHashStart = 0xcbf29ce484222325u;
  static constexpr std::uint64_t kHashStep = 0x100000001b3u;
  void NotLetter(char32_t c) {
    EndWord();
    // A single hyphen between two words: "well-known".
    if (previousWord_ && (c == '-' || c == 0x2010)) {
      hyphen_ = c;
      word_.hyphenated = (previousHash_ ^ c) * kHashStep;
      return;
    }
    previousWord_ = false;
  }

  void EndWord() {
    if (word_.letters == 0) {
      if (hyphen_ != 0) previousWord_ = false;
      hyphen_ = 0;
      return;
    }
    if (hyphen_ != 0) Keep(words_->hyphenated, word_.hyphenated);
    Keep(words_->words, word_.hash);
    previousWord_ = true;
    previousHash_ = word_.hash;
    word_ = {};
    hyphen_ = 0;
  }

  void Keep(HashSet& set, std::uint64_t hash) {
    if (overflowed_) return;
    // Past the memory for words (the set about to grow beyond it), none is kept.
    const std::size_t other =
        &set == &words_->words ? words_->hyphenated.bytes() : words_->words.bytes();
    if (set.BytesAfterOneMore() + other <= wordMemory_) {
      set.insert(hash);
    } else {
      overflowed_ = true;
      words_ = std::make_shared<TextWords>();
    }
  }

  // Whether a line whose last bytes that are not white space are tail ends a sentence: . ! ?
  // or : (a closing quote or bracket after it), or the ideographic full stop.
  static bool TailEndsSentence(std::uint32_t tail) {
    std::uint32_t last = tail & 0xFFu;
    if (last == ')' || last == '"' || last == 0x27 || last == ']') last = (tail >> 8) & 0xFFu;
    return last == '.' || last == '!' || last == '?' || last == ':' ||
           (tail & 0xFFFFFFu) == 0xE38082u;
  }

  // Whether a line whose last bytes that are not white space are tail (the last lowest) ends
  // with '-' or U+2010.
  static bool EndsWithHyphen(std::uint32_t tail) {
    return (tail & 0xFFu) == '-' || (tail & 0xFFFFFFu) == 0xE28090u;
  }

  // The last three bytes of a line that are not white space, the last lowest.
  void KeepTail(unsigned char b) { tail_ = (tail_ << 8 | b) & 0xFFFFFFu; }

  void EndLine() {
    if (hyphenWords_) EndHyphenWords();
    EndWord();
    previousWord_ = false;
    hyphen_ = 0;
    if (!blank_) {
      anyNonBlank_ = true;
      ++nonBlankLines_;
      ++widths_[static_cast<std::size_t>(
          std::min<std::uint64_t>(columnsToLastNonWs_, kWidths - 1))];
      indents_[static_cast<std::size_t>(std::min<std::uint64_t>(indent_, kIndents - 1))] +=
          columnsToLastNonWs_ - indent_;
      if (trailing_ == 1 && !trailingTab_) ++flowedLines_;
      if (columnsToLastNonWs_ > kWidestWrap) {
        ++wideLines_;
        if (TailEndsSentence(tail_)) ++wideSentenceEnds_;
      }
    }
    inIndent_ = true;
    columns_ = columnsToLastNonWs_ = indent_ = trailing_ = 0;
    trailingTab_ = u2010Pending_ = false;
    if (EndsWithHyphen(tail_)) hyphenAtLineEnd_ = true;
    tail_ = 0;
    longestBytes_ = std::max(longestBytes_, bytesToLastNonWs_);
    longestChars_ = std::max(longestChars_, charsToLastNonWs_);
    blank_ = true;
    lineBytes_ = lineChars_ = bytesToLastNonWs_ = charsToLastNonWs_ = 0;
  }

  // The words around a hyphen at a line's end, as the reader of blocks reads them: the
  // letters before a '-' that ends a line, and those the next line starts with after its
  // white space. Read from runs of ASCII (HyphenWords) and characters one at a time
  // (HyphenWordsCharacter), in any pieces; whatever is not plain (a letter past ASCII in
  // either, a quote's '>', a word too long) makes the words unknown, and every word of the
  // text is gathered instead.
  void HyphenWords(const char* p, const char* run, const char* last, const char* end) {
    const auto letter = [](char c) { return lines::IsAsciiLetter(static_cast<unsigned char>(c)); };
    if (after_ != After::kNone) {
      const char* q = p;
      if (after_ == After::kLead) {
        while (q < run && (*q == ' ' || *q == '\t' || *q == '\f')) ++q;
        if (q < run) {
          if (*q == '>') {
            hyphenWordsUnknown_ = true;
            after_ = After::kNone;
          } else {
            after_ = letter(*q) ? After::kLetters : After::kNone;  // no letter: no word asked
          }
        }
      }
      if (after_ == After::kLetters) {
        const char* r = q;
        while (r < run && letter(*r)) ++r;
        AddLetters(afterLetters_, q, r);
        // Its letters end inside the run, or where the line does.
        if (r < run || (r < end && (*r == '\r' || *r == '\n'))) EndAfterLetters();
      }
    }
    // The letters before a '-' that ends the run's text: from the run's start on, more of a
    // word before it.
    if (last > p) {
      runHyphen_ = last[-1] == '-';
      if (runHyphen_) {
        const char* q = last - 1;
        while (q > p && letter(q[-1])) --q;
        if (q > p) {
          runBefore_.clear();
          runBeforeKnown_ = true;
        } else {
          // (After a character past ASCII, known where that is no letter.)
          runBefore_ = tailLetters_;
          runBeforeKnown_ = tailBefore_ == 0 || !IsLetter(tailBefore_);
        }
        AddLetters(runBefore_, q, last - 1);
        if (runBefore_.size() >= lines::kLongestWord) runBeforeKnown_ = false;
      }
    }
    // The letters the run ends with, where a word may go on past them: at the end of what
    // was fed. (A run that stops at the line's end or at a character past ASCII leaves no
    // letters for the next: the line ends, or that character ends them.)
    if (run == end) {
      const char* r = run;
      while (r > p && letter(r[-1])) --r;
      if (r > p) {
        tailLetters_.clear();
        tailBefore_ = 0;
      }
      AddLetters(tailLetters_, r, run);
    }
  }
  // A character of a line read one at a time.
  void HyphenWordsCharacter(char32_t c) {
    const bool ascii = c < 0x80 && lines::IsAsciiLetter(c);
    if (after_ == After::kLead && !(c == ' ' || c == '\t' || c == '\f' || c == 0xA0)) {
      if (c == '>' || (!ascii && IsLetter(c))) hyphenWordsUnknown_ = true;
      after_ = ascii ? After::kLetters : After::kNone;
    }
    if (after_ == After::kLetters) {
      if (ascii) {
        afterLetters_ += static_cast<char>(c | 0x20);
      } else {
        if (IsLetter(c)) hyphenWordsUnknown_ = true;
        EndAfterLetters();
      }
    }
    if (ascii) {
      tailLetters_ += static_cast<char>(c | 0x20);
    } else {
      tailLetters_.clear();
      tailBefore_ = c < 0x80 ? 0 : c;
    }
  }
  static void AddLetters(std::string& to, const char* from, const char* end) {
    // (Past the longest word, no more: the words are unknown by then.)
    const std::size_t room = lines::kLongestWord + 1 - std::min(to.size(), lines::kLongestWord + 1);
    const std::size_t n = std::min(static_cast<std::size_t>(end - from), room);
    const std::size_t at = to.size();
    to.append(from, n);
    for (std::size_t k = at; k < to.size(); ++k) to[k] = static_cast<char>(to[k] | 0x20);
  }
  void EndAfterLetters() {
    if (afterLetters_.size() >= lines::kLongestWord) {
      hyphenWordsUnknown_ = true;
    } else {
      hyphenPairs_.emplace_back(hyphenBefore_, afterLetters_);
    }
    afterLetters_.clear();
    after_ = After::kNone;
  }
  void EndHyphenWords() {
    if (after_ == After::kLetters) EndAfterLetters();
    after_ = After::kNone;  // (a line of white space alone is blank to the reader)
    if ((tail_ & 0xFFu) == '-') {
      if (!runHyphen_ || !runBeforeKnown_) {
        hyphenWordsUnknown_ = true;
      } else if (!runBefore_.empty()) {
        hyphenBefore_ = runBefore_;
        after_ = After::kLead;
      }
    } else if ((tail_ & 0xFFFFu) == 0xC2A0u) {
      // No-break spaces at the end, which the reader takes for white space: before them a
      // hyphen, or what may be a U+2010.
      if (runHyphen_) {
        hyphenWordsUnknown_ = true;
      } else {
        u2010AtLineEnd_ = true;
      }
    } else if ((tail_ & 0xFFFFFFu) == 0xE28090u) {
      u2010AtLineEnd_ = true;
    }
    runHyphen_ = false;
    tailLetters_.clear();
    tailBefore_ = 0;
  }

  static constexpr std::size_t kWidths = 1024;
  static constexpr std::uint64_t kWidestWrap = 132;
  static constexpr std::uint64_t kLinesForAWidth = 8;
  // The share of a text's lines, in percent, within 10 columns short of its width: a wrapped
  // text has more (its paragraphs' lines), one unwrapped once fewer (measured: 16 keeps every
  // join right on the measures' samples and most second runs unchanged; past 30 joins go).
  static constexpr std::uint64_t kFillShare = 16;
  static constexpr std::size_t kIndents = 64;
  BreakWalker walker_;
  // Of the words around hyphens at lines' ends (HyphenWords).
  bool hyphenWords_;
  bool hyphenWordsUnknown_ = false;
  bool u2010AtLineEnd_ = false;
  bool runHyphen_ = false;       // the line's text so far ends with '-' in a run of ASCII
  bool runBeforeKnown_ = false;  // and runBefore_ holds the letters before it, all of them
  std::string runBefore_;
  std::string tailLetters_;  // the ASCII letters the line's text so far ends with
  char32_t tailBefore_ = 0;  // the character past ASCII just before them, or 0
  // The line after one that ended with letters and '-' (hyphenBefore_): in its white space
  // at the start, in its first letters (afterLetters_), past them.
  enum class After : std::uint8_t { kNone, kLead, kLetters };
  After after_ = After::kNone;
  std::string hyphenBefore_, afterLetters_;
  std::vector<std::pair<std::string, std::string>> hyphenPairs_;
  // Of the line being read: its columns, to its last character that is not white space too,
  // its indentation, the white space after that last character (one space alone?).
  bool inIndent_ = true;
  std::uint64_t columns_ = 0, columnsToLastNonWs_ = 0, indent_ = 0, trailing_ = 0;
  bool trailingTab_ = false;   // among that white space: a tab or a no-break space
  bool u2010Pending_ = false;  // the last character that is not white space is U+2010
  bool u2010Inside_ = false;
  bool paged_ = false;  // a form feed stands in it
  // Of the lines that are not blank: how many have each width, and how wide are those of
  // each indentation.
  std::array<std::uint64_t, kWidths> widths_ = {};
  std::array<std::uint64_t, kIndents> indents_ = {};
  std::uint64_t nonBlankLines_ = 0, flowedLines_ = 0;
  std::uint64_t wideLines_ = 0, wideSentenceEnds_ = 0;  // lines past the widest wrapping
  bool collectWords_;
  bool wordsUtf8_;
  std::size_t wordMemory_;
  bool utf8_ = true;
  int need_ = 0;
  int total_ = 0;
  char32_t code_ = 0;
  bool blank_ = true;
  bool anyNonBlank_ = false;
  std::uint64_t lineBytes_ = 0, lineChars_ = 0;
  std::uint64_t bytesToLastNonWs_ = 0, charsToLastNonWs_ = 0;
  std::uint64_t longestBytes_ = 0, longestChars_ = 0;
  // The word being read: the hash of its letters (at most kLongestWord of them), and after
  // the previous word and a hyphen, the hash of the two hyphenated.
  struct Word {
    std::uint64_t hash = kHashStart;
    std::size_t letters = 0;
    std::uint64_t hyphenated = 0;  // (set afresh at each hyphen: added to after any other)
    void Add(char32_t lower) {
      if (letters >= lines::kLongestWord) return;
      ++letters;
      hash = (hash ^ lower) * kHashStep;
      hyphenated = (hyphenated ^ lower) * kHashStep;
    }
  };
  Word word_;
  bool previousWord_ = false;  // a word ended, and only a hyphen (or nothing) came since
  std::uint64_t previousHash_ = 0;
  char32_t hyphen_ = 0;  // after the previous word
  bool overflowed_ = false;
  std::shared_ptr<TextWords> words_;
  std::uint32_t tail_ = 0;
  bool hyphenAtLineEnd_ = false;
};

inline void TextSurveyor::FeedPlainLine(std::string_view line, std::string_view lineBreak) {
  state_->FeedPlainLine(line, lineBreak);
}

}  // namespace kelvane
