#include "rewrite/session.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "base/error_trap.h"
#include "rewrite/empty_text.h"
#include "rewrite/mode_rules.h"
#include "rewrite/utf16_text.h"

namespace kelvane {

using Reading = RewriteSession::Reading;

// The readings of one family of modes, as the session hands them the text: bytes (or the
// shadow of UTF-16 units, or UTF-16 as UTF-8 characters), and the output's buffer when a
// guess or a writing starts.
class RewriteSession::Readings {
 public:
  virtual ~Readings() = default;
  // A UTF-16 text is read as its characters (as UTF-8), else as the shadow of its units.
  virtual bool UnitsAsCharacters() const = 0;
  virtual std::string_view EmptyText() const = 0;
  virtual Reading First() const = 0;
  // A guess or a writing starts, into out.
  virtual void StartWriting(OutputBuffer& out) = 0;
  virtual void Feed(std::string_view piece) = 0;
  virtual bool WantsMore() const = 0;
  // Whether what is fed now is still written: a guess the text proved wrong stops.
  virtual bool Writing() const = 0;
  // The reading's text is over: a writing's last bytes go out.
  virtual void FinishText() = 0;
  // What the next reading is, once this one is over and its output flushed.
  virtual Reading Next(bool reachedEnd, std::uint64_t fed) = 0;
  virtual std::optional<bool> WillChange() const = 0;
  virtual bool Changed() const = 0;
  virtual bool KeepsText() const = 0;
  virtual RewriteCounts Counts() const = 0;
};

namespace {

// The modes of the removal loop. The first reading goes only as far as it must: to the first
// double break, where the loop is known to run, or to the end, where it is known not to (the
// text is then its own output). Then one writing, but for mode 2 over CR LF, which must know
// how many passes the loop makes before it can write: it writes as if every matched pair
// went, which is what the loop does to all but contrived texts, while its analysis finishes
// in the same reading; only when that was wrong does it write again. Once the text read so far
// shows the guess wrong, it stops writing, and the analysis reads on alone.
class LoopReadings final : public RewriteSession::Readings {
 public:
  LoopReadings(const BreakRule& rule, const RewriteOptions& options, const SessionLimits& limits)
      : rule_(rule),
        breaks_(options.lineBreaks),
        limits_(limits),
        analyzer_(rule, Spill(limits.nestingMemory, *limits.scratch), options.lineBreaks) {}

  bool UnitsAsCharacters() const override { return false; }
  std::string_view EmptyText() const override { return kEmptyFileText; }
  Reading First() const override { return Reading::kLook; }

  void StartWriting(OutputBuffer& out) override {
    out_ = &out;
    at_ = 0;
    if (reading_ == Reading::kGuess) {
      rewriter_.emplace(rule_, BreakAnalysis::Speculation(), out, Nesting(), breaks_);
      guessing_ = true;
    } else if (!words_) {
      rewriter_.emplace(rule_, analysis_, out, Nesting(), breaks_);
    }
  }

  void Feed(std::string_view piece) override {
    switch (reading_) {
      case Reading::kLook:
        analyzer_.Feed(piece);
        analyzed_ += piece.size();
        return;
      case Reading::kGuess:
        Guess(piece);
        return;
      case Reading::kWrite:
        if (rewriter_) rewriter_->Feed(piece);
        return;
      case Reading::kDone:
        return;
    }
  }

  bool WantsMore() const override {
    switch (reading_) {
      case Reading::kLook:
        // An output that is written once waits for mode 2's whole analysis.
        if (rule_.pairs && !limits_.rewritable) return true;
        return !analyzer_.FoundDoubleBreak();
      case Reading::kGuess:
        return true;
      case Reading::kWrite:
        return !words_;
      case Reading::kDone:
        return false;
    }
    return false;
  }

  bool Writing() const override {
    return reading_ == Reading::kWrite || (reading_ == Reading::kGuess && guessing_);
  }

  void FinishText() override {
    if (!Writing()) return;
    if (words_) {
      out_->Put(kEmptyFileText.data(), kEmptyFileText.size());
    } else {
      rewriter_->Finish();
    }
  }

  Reading Next(bool reachedEnd, std::uint64_t fed) override {
    switch (reading_) {
      case Reading::kLook:
        if (fed == 0 && reachedEnd) {
          // An empty text is read as the loop's words, which hold no break.
          words_ = true;
          changes_ = true;
          return reading_ = Reading::kWrite;
        }
        changes_ = analyzer_.FoundDoubleBreak();
        if (!*changes_) {
          keepsText_ = true;  // the loop never runs
          return reading_ = Reading::kDone;
        }
        if (rule_.pairs && !reachedEnd && limits_.rewritable) return reading_ = Reading::kGuess;
        analysis_ = analyzer_.Finish();
        return reading_ = Reading::kWrite;
      case Reading::kGuess:
        analysis_ = analyzer_.Finish();
        if (guessing_ && analysis_.EveryPairGoes()) {
          changedBreaks_ = rewriter_->BreaksChanged();
          return reading_ = Reading::kDone;
        }
        return reading_ = Reading::kWrite;
      case Reading::kWrite:
        if (rewriter_) changedBreaks_ = rewriter_->BreaksChanged();
        return reading_ = Reading::kDone;
      case Reading::kDone:
        return Reading::kDone;
    }
    return Reading::kDone;
  }

  std::optional<bool> WillChange() const override { return changes_; }
  bool Changed() const override { return changes_.value_or(false); }
  bool KeepsText() const override { return keepsText_; }
  RewriteCounts Counts() const override { return {changedBreaks_, 0, 0, false}; }

 private:
  Spill Nesting() const { return Spill(limits_.nestingMemory, *limits_.scratch); }

  // Mode 2's guess: the part of the text its analysis has seen goes to the rewriting alone,
  // the rest to both in one walk, until the guess shows wrong; then to the analysis alone.
  void Guess(std::string_view piece) {
    const std::uint64_t n = piece.size();
    if (!guessing_) {
      analyzer_.Feed(piece);
    } else if (at_ + n <= analyzed_) {
      rewriter_->Feed(piece);
    } else {
      const std::size_t seen = analyzed_ > at_ ? static_cast<std::size_t>(analyzed_ - at_) : 0;
      rewriter_->Feed(piece.substr(0, seen));
      FeedTogether(*rewriter_, analyzer_, piece.substr(seen));
      analyzed_ = at_ + n;
      if (!analyzer_.GuessHolds()) guessing_ = false;
    }
    at_ += n;
  }

  BreakRule rule_;
  LineBreaks breaks_;
  SessionLimits limits_;
  BreakAnalyzer analyzer_;
  std::uint64_t analyzed_ = 0;  // how much of the text the analysis has seen
  BreakAnalysis analysis_;
  Reading reading_ = Reading::kLook;
  std::optional<BreakRewriter> rewriter_;
  OutputBuffer* out_ = nullptr;
  std::uint64_t at_ = 0;  // in the current writing
  bool guessing_ = false;
  bool words_ = false;  // the writing is the empty text's words
  std::optional<bool> changes_;
  bool keepsText_ = false;
  std::uint64_t changedBreaks_ = 0;
};

// The modes that rewrite lines: a survey of the whole text (what its rules need: whether it
// is UTF-8, its longest line, the words a hyphen is looked up in), then the writing. Most
// texts are UTF-8 with no line ending in a hyphen: where the output may be written twice and
// the longest line is not wanted before the first break, the text is written on that guess
// while it is surveyed, and read again only where the survey shows the guess wrong.
class LineReadings final : public RewriteSession::Readings {
 public:
  LineReadings(const LineRule& rule, const RewriteOptions& options, const SessionLimits& limits)
      : rule_(rule), paragraphs_(options.paragraphs), scratch_(*limits.scratch) {
    paragraphs_.lineBreaks = options.lineBreaks;
    // A mode without the hyphen rule gathers no words for it.
    if (!rule.hyphens) paragraphs_.hyphens = Hyphens::kKeep;
    surveyor_ = std::make_unique<TextSurveyor>(paragraphs_, limits.wordMemory);
    guess_.anyNonBlankLine = true;
    reading_ = limits.rewritable && rule.guesses && !paragraphs_.keepShortLines ? Reading::kGuess
                                                                                : Reading::kLook;
  }

  bool UnitsAsCharacters() const override { return true; }
  std::string_view EmptyText() const override { return {}; }
  Reading First() const override { return reading_; }

  void StartWriting(OutputBuffer& out) override {
    rewriter_ =
        rule_.make(paragraphs_, reading_ == Reading::kGuess ? guess_ : survey_, out, scratch_);
  }

  void Feed(std::string_view piece) override {
    switch (reading_) {
      case Reading::kLook:
        surveyor_->Feed(piece);
        return;
      case Reading::kGuess:
        rewriter_->Feed(piece, surveyor_.get());
        return;
      case Reading::kWrite:
        rewriter_->Feed(piece);
        return;
      case Reading::kDone:
        return;
    }
  }

  bool WantsMore() const override { return reading_ != Reading::kDone; }
  bool Writing() const override {
    return reading_ == Reading::kGuess || reading_ == Reading::kWrite;
  }
  void FinishText() override {
    if (Writing()) rewriter_->Finish();
  }

  Reading Next(bool, std::uint64_t fed) override {
    switch (reading_) {
      case Reading::kLook:
        if (surveyor_->NextReading()) return Reading::kLook;  // the text's words
        survey_ = surveyor_->Finish();
        return reading_ = Reading::kWrite;
      case Reading::kGuess:
        if (surveyor_->NextReading()) {
          rewriter_.reset();
          return reading_ = Reading::kLook;
        }
        survey_ = surveyor_->Finish();
        if (fed == 0 || (survey_.utf8 && survey_.anyNonBlankLine)) return Done();
        rewriter_.reset();
        return reading_ = Reading::kWrite;
      case Reading::kWrite:
        return Done();
      case Reading::kDone:
        return Reading::kDone;
    }
    return Reading::kDone;
  }

  std::optional<bool> WillChange() const override { return std::nullopt; }
  bool Changed() const override { return changed_; }
  bool KeepsText() const override { return false; }
  RewriteCounts Counts() const override {
    return {counts_.joined, counts_.kept, counts_.hyphensRemoved,
            survey_.wordsOverflowed && paragraphs_.hyphens == Hyphens::kAuto};
  }

 private:
  Reading Done() {
    counts_ = rewriter_->Counts();
    changed_ = rewriter_->Changed();
    rewriter_.reset();
    return reading_ = Reading::kDone;
  }

  LineRule rule_;
  ParagraphOptions paragraphs_;
  ScratchStore& scratch_;
  std::unique_ptr<TextSurveyor> surveyor_;
  TextSurvey guess_;
  TextSurvey survey_;
  Reading reading_;
  std::unique_ptr<ParagraphRewriter> rewriter_;
  ParagraphCounts counts_;
  bool changed_ = false;
};

std::unique_ptr<RewriteSession::Readings> MakeReadings(const RewriteOptions& options,
                                                       const SessionLimits& limits) {
  const ModeRule rule = ModeRuleOf(options.mode, options.lineBreaks);
  if (const BreakRule* loop = std::get_if<BreakRule>(&rule)) {
    return std::make_unique<LoopReadings>(*loop, options, limits);
  }
  return std::make_unique<LineReadings>(std::get<LineRule>(rule), options, limits);
}

}  // namespace

RewriteSession::RewriteSession(const RewriteOptions& options, RewriteOutput& output,
                               SessionLimits limits)
    : options_(options),
      output_(output),
      limits_(limits),
      readings_(MakeReadings(options, limits)),
      reading_(readings_->First()),
      // Bytes are bytes from the first one: only auto looks at the text's start.
      decided_(options.encoding != TextEncoding::kAuto) {}

RewriteSession::~RewriteSession() = default;

std::string_view RewriteSession::EmptyText() const { return readings_->EmptyText(); }

std::optional<bool> RewriteSession::WillChange() const { return readings_->WillChange(); }

bool RewriteSession::WantsMore() const { return readings_->WantsMore(); }

bool RewriteSession::Changed() const { return readings_->Changed(); }

bool RewriteSession::KeepsText() const { return readings_->KeepsText(); }

RewriteCounts RewriteSession::Counts() const { return readings_->Counts(); }

// Each reading is of the whole text again, from its start.
void RewriteSession::StartReading() {
  if (started_) return;
  started_ = true;
  fed_ = 0;
  half_.reset();
  if (decoder_) {
    *decoder_ = Utf16Decoder(units_->bigEndian);
    markLeft_ = units_->marked ? 2 : 0;
  }
}

// The text's start, gathered in the first reading, tells how it is encoded; then it is taken.
void RewriteSession::DecideAndTakeHead() {
  const std::string head = std::move(head_);
  Decide(head);
  if (!head.empty()) Take(head);
}

void RewriteSession::Feed(std::string_view piece) {
  if (reading_ == Reading::kDone) throw Failure("A text was fed to a rewriting that is done.");
  StartReading();
  fed_ += piece.size();
  if (decided_) return Take(piece);
  head_.append(piece);
  // Enough of the text's start to tell whether it is UTF-16 (or all of a shorter one).
  if (head_.size() >= kEncodingHead) DecideAndTakeHead();
}

void RewriteSession::Decide(std::string_view head) {
  decided_ = true;
  if (Utf32MarkOf(head)) {
    // Read as bytes or as UTF-16, its line breaks would be split and its characters garbled.
    throw Failure(
        "It is UTF-32 text (it starts with a UTF-32 byte-order mark), which is not rewritten: "
        "it was left as it was.");
  }
  units_ = Utf16FormOf(head);
  if (units_ && readings_->UnitsAsCharacters()) {
    decoder_ = std::make_unique<Utf16Decoder>(units_->bigEndian);
    markLeft_ = units_->marked ? 2 : 0;
  }
}

// A guess or a writing begins at its reading's first piece, or at its end for an empty text.
void RewriteSession::StartWritingOnce() {
  const bool writes = reading_ == Reading::kGuess || reading_ == Reading::kWrite;
  if (writes && !writing_ && !wroteThisReading_) StartWriting();
}

void RewriteSession::StartWriting() {
  ByteWriter& sink = output_.Begin();
  if (decoder_) {
    // Lines are rewritten as UTF-8 and written back as the text's units, its mark first.
    unitWriter_ = std::make_unique<Utf8AsUtf16>(sink, *units_);
    buffer_ = std::make_unique<OutputBuffer>(*unitWriter_, limits_.outputBlock);
  } else {
    unitWriter_.reset();
    buffer_ = std::make_unique<OutputBuffer>(sink, limits_.outputBlock);
  }
  writing_ = true;
  wroteThisReading_ = true;
  readings_->StartWriting(*buffer_);
}

void RewriteSession::EndWriting() {
  buffer_->Flush();
  if (unitWriter_) unitWriter_->Finish(odd_);
  output_.End();
  writing_ = false;
}

void RewriteSession::Take(std::string_view piece) {
  StartWritingOnce();
  if (!units_) {
    readings_->Feed(piece);
  } else if (decoder_) {
    const std::size_t mark = std::min(markLeft_, piece.size());
    markLeft_ -= mark;
    piece.remove_prefix(mark);
    decoded_.clear();
    decoder_->Feed(piece.data(), piece.size(), decoded_);
    readings_->Feed(decoded_);
  } else {
    TakeUnits(piece);
  }
  if (writing_ && !readings_->Writing()) EndWriting();
}

// The shadow of a piece's units, a unit's first byte carried over to the next piece.
void RewriteSession::TakeUnits(std::string_view piece) {
  raw_.clear();
  if (half_) raw_ += *half_;
  half_.reset();
  raw_.append(piece);
  if (raw_.size() % 2 != 0) {
    half_ = raw_.back();
    raw_.pop_back();
  }
  const std::size_t units = raw_.size() / 2;
  shadow_.resize(units);
  ShadowOfUnits(reinterpret_cast<const unsigned char*>(raw_.data()), units, units_->bigEndian,
                shadow_.data());
  if (writing_)
    buffer_->MapUnits(shadow_.data(), units, raw_.data(), raw_.size(), units_->bigEndian);
  readings_->Feed(shadow_);
}

// What the units leave at the text's end: its last odd byte, or a surrogate without its pair.
void RewriteSession::EndUnits() {
  if (!units_) return;
  if (decoder_) {
    decoded_.clear();
    odd_ = decoder_->Finish(decoded_);
    if (!decoded_.empty()) readings_->Feed(decoded_);
    return;
  }
  if (!half_) return;
  // The last odd byte, kept as it is.
  raw_.assign(1, *half_);
  half_.reset();
  shadow_.assign(1, 'a');
  if (writing_) buffer_->MapUnits(shadow_.data(), 1, raw_.data(), 1, units_->bigEndian);
  readings_->Feed(shadow_);
}

void RewriteSession::EndReading(bool reachedEnd) {
  if (reading_ == Reading::kDone) return;
  StartReading();                      // a reading of nothing: an empty text
  if (!decided_) DecideAndTakeHead();  // a text shorter than the start that tells its encoding
  StartWritingOnce();
  if (reachedEnd) {
    EndUnits();
    if (writing_ && !readings_->Writing()) EndWriting();
  }
  readings_->FinishText();
  if (writing_) EndWriting();
  reading_ = readings_->Next(reachedEnd, fed_);
  started_ = false;
  wroteThisReading_ = false;
}

std::string Rewrite(std::string_view text, const RewriteOptions& options) {
  StringOutput output;
  RewriteSession session(options, output);
  while (session.NextReading() != RewriteSession::Reading::kDone) {
    session.Feed(text);
    session.EndReading(true);
  }
  return session.KeepsText() ? std::string(text) : std::move(output.text);
}

}  // namespace kelvane
