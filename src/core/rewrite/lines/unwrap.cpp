// Unwrapping: the lines of each paragraph joined, the paragraphs kept (--mode unwrap).
#include <string_view>
#include <utility>

#include "rewrite/characters.h"
#include "rewrite/lines/held_bytes.h"
#include "rewrite/lines/line_look.h"
#include "rewrite/lines/line_splitter.h"
#include "rewrite/lines/paragraphs.h"
#include "rewrite/mode_rules.h"

namespace kelvane {
namespace {

using namespace lines;

class Unwrap final : public ParagraphRewriter {
 public:
  Unwrap(const ParagraphOptions& options, const TextSurvey& survey, OutputBuffer& out,
         ScratchStore& scratch)
      : options_(options),
        survey_(survey),
        out_(out),
        scratch_(scratch),
        splitter_(options.lineBreaks, survey.utf8, *this),
        lines_{LineLook(options.structure, survey.utf8), LineLook(options.structure, survey.utf8)},
        lookahead_(scratch),
        tailWs_(scratch) {}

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
          const std::string_view line(rest.data(), n);
          const std::string_view lineBreak(rest.data() + n, plain.breakBytes);
          if (pending_ && upperSimple_ && tailWs_.empty() && tailHyphen_.size() == 0 &&
              lookahead_.empty()) {
            // Two plain lines in the piece: the rules asked of their bytes at once, without a
            // look at each character.
            const LetterLine upper(lastSimple_.empty() ? upperLine_ : lastSimple_);
            const LetterLine lower(line);
            if (Joins(upper, lower)) {
              const Gap gap = GapOf(upper, lower);
              if (!gap.dropsHyphen) {
                ++counts_.joined;
                PutSeparator(gap.separator);
                out_.Put(line.data(), line.size());
                lastSimple_ = line;
                lastSimpleBreak_ = lineBreak;
                return plain;
              }
            }
          }
          SettleSimpleLines();
          TakePlainLine(line, lineBreak);
          upperSimple_ = true;
          upperLine_ = line;
          return plain;
        },
        alongside);
    // The lines looked at last must outlive the piece.
    SettleSimpleLines();
    upperSimple_ = false;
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
  template <class Upper>
  bool HyphenAfterLetter(const Upper& upper) const {
    return upper.IsHyphenHere(upper.last()) && upper.IsLetterHere(upper.beforeLast());
  }
  // Auto hyphens look the lower line's first letters up.
  bool WantsLetters() const {
    return options_.hyphens == Hyphens::kAuto && HyphenAfterLetter(*upper_);
  }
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

  // The rules, asked of the line above a break and the line below it: a LineLook, or a
  // LetterLine where both are plain lines in one piece. A rule is written here once.
  template <class Upper, class Lower>
  [[gnu::always_inline]] bool Joins(const Upper& upper, const Lower& lower) const {
    if (lower.blank()) return false;
    if (!options_.structure) return true;
    if (upper.IsRuleOrHeading() || lower.IsRuleOrHeading() || lower.IsItem() ||
        upper.level() != lower.level() || upper.IsQuoteBreak() || lower.IsQuoteBreak()) {
      return false;
    }
    if (!joinedIsItem_ && (lower.startsWithTab() || lower.leadingSpaces() >= firstIndent_ + 2)) {
      return false;
    }
    return !(options_.keepShortLines &&
             upper.width() + 1 + lower.firstWordWidth() <= survey_.longestLine);
  }

  [[gnu::always_inline]] void PutSeparator(std::string_view separator) {
    if (separator.size() == 1) return out_.Put(separator[0]);  // a space, most of the time
    out_.Put(separator.data(), separator.size());
  }

  // What a join puts between the lines, and whether it takes away the upper line's hyphen.
  struct Gap {
    std::string_view separator = " ";
    bool dropsHyphen = false;
  };
  template <class Upper, class Lower>
  [[gnu::always_inline]] Gap GapOf(const Upper& upper, const Lower& lower) const {
    const char32_t last = upper.last();
    const char32_t first = lower.first();
    if (survey_.utf8 && last == 0xAD) return {"", true};
    if (HyphenAfterLetter(upper)) {
      if (Lowercase(first)) {
        bool remove = options_.hyphens == Hyphens::kJoin;
        if (options_.hyphens == Hyphens::kAuto && survey_.words) {
          const std::u32string& before = upper.lettersBeforeLast();
          const std::u32string& after = lower.firstLetters();
          remove = survey_.words->words.count(before + after) > 0 &&
                   survey_.words->hyphenated.count(before + last + after) == 0;
        }
        return {"", remove};
      }
      if (lower.IsLetterHere(first) || (first >= '0' && first <= '9')) return {"", false};
      return {};
    }
    // An address or a word with a slash cut at the slash ("https://" / "example.org",
    // "GNU/" / "Linux") is one word again.
    if (last == '/') return {"", false};
    if (Cjk(last) && Cjk(first)) return {"", false};
    return {};
  }

  // The decision at the break between upper_ and the lower line look_->
  void Resolve() {
    pending_ = false;
    const bool join = Joins(*upper_, *look_);
    if (!join) {
      if (!look_->blank()) ++counts_.kept;
      FlushTail();
      out_.Put(breakBytes_.data(), breakBytes_.size());
      joinedFromAbove_ = false;
      Replay(0);
      return;
    }
    ++counts_.joined;
    const Gap gap = GapOf(*upper_, *look_);
    if (gap.dropsHyphen) {
      tailHyphen_.clear();
      ++counts_.hyphensRemoved;
    }
    out_.Put(tailHyphen_.data(), tailHyphen_.size());
    tailHyphen_.clear();
    tailWs_.Clear();
    PutSeparator(gap.separator);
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
    lookahead_ = HeldBytes(scratch_);
    held.Replay(
        [&](std::string_view chunk) {
          chars.Feed(chunk, [&](char32_t c, std::string_view bytes) { Emit(c, bytes); });
        },
        skip);
  }

  const ParagraphOptions& options_;
  const TextSurvey& survey_;
  OutputBuffer& out_;
  ScratchStore& scratch_;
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
  std::string_view upperLine_;  // its bytes, while the piece they are in is fed
  std::string_view lastSimple_;
  std::string_view lastSimpleBreak_;
  ParagraphCounts counts_;
};

}  // namespace

std::unique_ptr<ParagraphRewriter> MakeUnwrapRewriter(const ParagraphOptions& options,
                                                      const TextSurvey& survey, OutputBuffer& out,
                                                      ScratchStore& scratch) {
  return std::make_unique<Unwrap>(options, survey, out, scratch);
}

}  // namespace kelvane
