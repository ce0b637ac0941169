// Unwrapping (--mode unwrap), the joiner: the lines of each paragraph joined, everything else
// kept. Each line is held whole until the breaks around it are decided by the reader of
// blocks (blocks.h), which sees the line after a break too; then it is written.
#include <array>
#include <optional>
#include <string_view>

#include "rewrite/characters.h"
#include "rewrite/lines/blocks.h"
#include "rewrite/lines/held_line.h"
#include "rewrite/lines/line_marks.h"
#include "rewrite/lines/paragraphs.h"
#include "rewrite/mode_rules.h"

namespace kelvane {
namespace {

using namespace lines;

// The first words after which a hyphen ending a line is suspended ("mid- and long-term").
bool SuspendsHyphen(const std::string& word) {
  static constexpr std::string_view kWords[] = {"and",   "or", "nor", "to", "und", "oder", "bis",
                                                "sowie", "et", "ou",  "y",  "e",   "und,"};
  for (const std::string_view w : kWords) {
    if (word == w) return true;
  }
  return false;
}

class Unwrap final : public ParagraphRewriter {
 public:
  Unwrap(const ParagraphOptions& options, const TextSurvey& survey, OutputBuffer& out,
         ScratchStore& scratch)
      : options_(options),
        survey_(survey),
        out_(out),
        walker_(options.lineBreaks),
        reader_(options, survey),
        lines_{HeldLine(scratch, survey.utf8), HeldLine(scratch, survey.utf8),
               HeldLine(scratch, survey.utf8)} {}

  using ParagraphRewriter::Feed;
  void Feed(std::string_view piece, TextSurveyor* alongside) override {
    if (alongside != nullptr) alongside->Feed(piece);
    walker_.Feed(piece.data(), piece.data() + piece.size(), *this);
  }

  void Finish() override {
    walker_.Finish(*this);
    if (Current().size() > 0) LineEnded({});
    if (lower_) {
      Decide(nullptr);
      upper_ = lower_;
      lower_.reset();
    }
    if (upper_) WriteEnd(*upper_, true, {});
  }

  ParagraphCounts Counts() const override { return counts_; }
  bool Changed() const override { return counts_.joined > 0 || counts_.hyphensRemoved > 0; }

  // What the walker tells: a line's text, a CR that is text, a break.
  const char* Text(const char* p, const char* end, std::uint64_t&) {
    const char* const stop = FindCrOrLf(p + 1, end);
    Current().Take(std::string_view(p, static_cast<std::size_t>(stop - p)));
    return stop;
  }
  void Other(const char* p, const char* end) {
    Current().Take(std::string_view(p, static_cast<std::size_t>(end - p)));
  }
  void Break(const char* bytes, std::size_t size, std::uint64_t) {
    LineEnded(std::string_view(bytes, size));
  }

 private:
  // A held line: its slot, of its bytes in lines_ and its shape in shapes_ (the shape stays
  // where it was read: moving its strings at each line cost more than reading it).
  struct Held {
    std::size_t slot = 0;
  };
  struct Gap {
    std::string_view separator = " ";
    bool dropsHyphen = false;
  };

  HeldLine& Current() { return lines_[current_]; }

  void LineEnded(std::string_view lineBreak) {
    HeldLine& line = Current();
    line.End(lineBreak);
    reader_.Read(line, shapes_[current_]);
    const Held held{current_};
    if (!upper_) {
      // The text's first line: nothing above it to decide.
      WriteBody(held, false);
      upper_ = held;
    } else if (!lower_) {
      lower_ = held;
    } else {
      Decide(&shapes_[held.slot]);
      upper_ = lower_;
      lower_ = held;
    }
    // The next line goes to a slot neither held line is in.
    for (std::size_t slot = 0; slot < lines_.size(); ++slot) {
      if ((!upper_ || upper_->slot != slot) && (!lower_ || lower_->slot != slot)) {
        current_ = slot;
        break;
      }
    }
    lines_[current_].Reset();
  }

  // The break between the upper and the lower line, and the lower line's body.
  void Decide(const LineShape* next) {
    const bool join = reader_.Joins(shapes_[upper_->slot], shapes_[lower_->slot], next);
    if (!join) {
      if (shapes_[lower_->slot].kind != LineKind::kBlank &&
          shapes_[upper_->slot].kind != LineKind::kBlank) {
        ++counts_.kept;
      }
      WriteEnd(*upper_, true, {});
      WriteBody(*lower_, false);
      return;
    }
    ++counts_.joined;
    const Gap gap = GapOf(shapes_[upper_->slot], shapes_[lower_->slot]);
    if (gap.dropsHyphen) ++counts_.hyphensRemoved;
    WriteEnd(*upper_, false, gap);
    WriteBody(*lower_, true);
  }

  bool IsHyphenLike(char32_t c) const {
    return c == '-' || (survey_.utf8 && (c == 0x2010 || c == 0xAD));
  }
  bool Letter(char32_t c) const { return survey_.utf8 ? IsLetter(c) : IsAsciiLetter(c); }
  // The bytes of a hyphen ending the line, which a join may take away.
  std::uint64_t HyphenBytes(const LineShape& shape) const {
    return shape.kind != LineKind::kBlank && IsHyphenLike(shape.last) ? shape.lastBytes : 0;
  }

  void Put(HeldLine& line, std::uint64_t from, std::uint64_t to) {
    line.Replay([&](std::string_view chunk) { out_.Put(chunk.data(), chunk.size()); }, from, to);
  }
  // A line's bytes up to its hyphen or the white space at its end, without what a join drops
  // where it joined the line above.
  void WriteBody(const Held& held, bool joined) {
    HeldLine& line = lines_[held.slot];
    const std::uint64_t end = line.bodyEnd() - HyphenBytes(shapes_[held.slot]);
    Put(line, joined ? shapes_[held.slot].dropBytes : 0, end);
  }
  // After a line's body: with its break kept, the rest of it and the break; joined, its
  // hyphen (unless the join takes it) and what goes between the lines.
  void WriteEnd(const Held& held, bool keep, Gap gap) {
    HeldLine& line = lines_[held.slot];
    const std::uint64_t hyphen = line.bodyEnd() - HyphenBytes(shapes_[held.slot]);
    if (keep) {
      Put(line, hyphen, line.size());
      const std::string_view lineBreak = line.lineBreak();
      out_.Put(lineBreak.data(), lineBreak.size());
      return;
    }
    if (!gap.dropsHyphen) Put(line, hyphen, line.bodyEnd());
    if (gap.separator.size() == 1) {
      out_.Put(gap.separator[0]);
    } else {
      out_.Put(gap.separator.data(), gap.separator.size());
    }
  }

  // Whether the text holds the word whole, in any letter case, and never hyphenated.
  bool Known(const LineShape& upper, const LineShape& lower) const {
    if (!survey_.words) return false;
    const std::u32string whole = upper.lettersBeforeLast + lower.firstLetters;
    const std::u32string hyphenated = upper.lettersBeforeLast + upper.last + lower.firstLetters;
    return survey_.words->words.count(TextWords::Hash(whole)) > 0 &&
           survey_.words->hyphenated.count(TextWords::Hash(hyphenated)) == 0;
  }

  // What a join puts between the lines, and whether it takes away the upper line's hyphen.
  Gap GapOf(const LineShape& upper, const LineShape& lower) const {
    const char32_t last = upper.last;
    const char32_t first = lower.first;
    if (survey_.utf8 && last == 0xAD) return {"", true};
    if ((last == '-' || (survey_.utf8 && last == 0x2010)) && Letter(upper.beforeLast)) {
      // "mid- and long-term": the hyphen stands for a word to come.
      if (SuspendsHyphen(lower.firstWord)) return {};
      const bool auto_ = options_.hyphens == Hyphens::kAuto;
      if (Letter(first)) {
        // A U+2010 at a line's end in a text with none inside a line was put there to cut.
        if (last == 0x2010 && !survey_.u2010Inside && options_.hyphens != Hyphens::kKeep) {
          return {"", true};
        }
        if (survey_.utf8 ? IsLowercaseLetter(first) : first >= 'a' && first <= 'z') {
          return {"", options_.hyphens == Hyphens::kJoin || (auto_ && Known(upper, lower))};
        }
        // Before a capital ("La-" / "TeX") only where the text holds the word whole.
        return {"", auto_ && Known(upper, lower)};
      }
      if (first >= '0' && first <= '9') return {"", false};
      return {};
    }
    // An address or a word cut at a slash ("https://" / "example.org") is one word again.
    if (last == '/') return {"", false};
    if (survey_.utf8 && JoinsWithoutSpace(last) && JoinsWithoutSpace(first)) return {"", false};
    return {};
  }

  const ParagraphOptions& options_;
  const TextSurvey& survey_;
  OutputBuffer& out_;
  BreakWalker walker_;
  BlockReader reader_;
  std::array<HeldLine, 3> lines_;
  std::array<LineShape, 3> shapes_;
  std::size_t current_ = 0;
  std::optional<Held> upper_;  // written up to its end; the break below it waits
  std::optional<Held> lower_;  // read, not written: the break above it waits for the next line
  ParagraphCounts counts_;
};

}  // namespace

std::unique_ptr<ParagraphRewriter> MakeUnwrapRewriter(const ParagraphOptions& options,
                                                      const TextSurvey& survey, OutputBuffer& out,
                                                      ScratchStore& scratch) {
  return std::make_unique<Unwrap>(options, survey, out, scratch);
}

}  // namespace kelvane
