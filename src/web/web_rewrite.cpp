#include "web/web_rewrite.h"

#include <stdexcept>
#include <utility>

#include "rewrite/empty_text.h"
#include "rewrite/units.h"

namespace kelvane::web {

WebRewrite::WebRewrite(const WebOptions& options) : options_(options) {
  RequireValidMode(options.mode);
  // The first reading looks: how the loop would run, or what the lines are.
  if (LoopMode()) {
    analyzer_ = std::make_unique<BreakAnalyzer>(options.mode, kNestingMemory, options.lineBreaks);
  } else {
    surveyor_ = std::make_unique<TextSurveyor>(options.paragraphs);
    // Written on a guess unless the longest line is wanted before the first break; its
    // rewriter is made once the text's first bytes tell how it is encoded.
    if (!options.paragraphs.keepShortLines) {
      guess_.anyNonBlankLine = true;
      reading_ = Reading::kGuess;
    }
  }
}

WebRewrite::~WebRewrite() = default;

bool WebRewrite::LoopMode() const { return IsLoopMode(options_.mode); }

bool WebRewrite::DecodesUnits() const { return units_ && !LoopMode(); }

// Unwrap and join on UTF-16: each reading decodes the units afresh, past the mark.
void WebRewrite::StartDecoding() {
  decoder_.emplace(*units_);
  markLeft_ = unitsMarked_ ? 2 : 0;
}

bool WebRewrite::LinesStay() const {
  return fed_ == 0 || (options_.mode == RemovalMode::kJoin && !survey_.anyNonBlankLine);
}

void WebRewrite::TakeLineResults() {
  breaks_ = lineRewriter_->Counts().joined;
  changed_ = lineRewriter_->Changed();
}

WebRewrite::Reading WebRewrite::NextReading() {
  fed_ = 0;
  // Each reading is of the whole text again, from its start.
  half_.reset();
  if (DecodesUnits()) StartDecoding();
  return reading_;
}

void WebRewrite::Feed(std::string_view piece) {
  fed_ += piece.size();
  if (!decided_) {
    head_.append(piece);
    // Enough of the text's start to tell whether it is UTF-16 (or all of a shorter one).
    if (head_.size() < kEncodingHead) return;
    Decide();
    const std::string head = std::move(head_);
    Take(head);
    return;
  }
  Take(piece);
}

void WebRewrite::Decide() {
  decided_ = true;
  if (options_.encoding == TextEncoding::kAuto) {
    if (Utf32MarkOf(head_)) {
      throw std::runtime_error(
          "It is UTF-32 text (it starts with a UTF-32 byte-order mark), which is not "
          "rewritten: it was left as it was.");
    }
    if (const std::optional<Utf16Form> form = Utf16FormOf(head_)) {
      units_ = form->bigEndian;
      unitsMarked_ = form->marked;
    }
  }
  if (DecodesUnits()) StartDecoding();
  if (reading_ == Reading::kGuess) {
    StartWriting();
    StartLineRewriter(guess_);
    reading_ = Reading::kGuess;
  }
}

void WebRewrite::Take(std::string_view piece) {
  if (!units_) return FeedText(piece);
  if (LoopMode()) {
    // The shadow of the units, a unit's first byte carried over to the next piece.
    raw_.clear();
    if (half_) raw_ += *half_;
    half_.reset();
    raw_.append(piece);
    if (raw_.size() % 2 != 0) {
      half_ = raw_.back();
      raw_.pop_back();
    }
    FeedShadow(raw_.size() / 2);
    return;
  }
  const std::size_t mark = std::min<std::size_t>(markLeft_, piece.size());
  markLeft_ -= mark;
  piece.remove_prefix(mark);
  decoded_.clear();
  decoder_->Feed(piece.data(), piece.size(), decoded_);
  FeedText(decoded_);
}

void WebRewrite::FeedShadow(std::size_t units) {
  shadow_.resize(units);
  ShadowOfUnits(reinterpret_cast<const unsigned char*>(raw_.data()), raw_.size() / 2, *units_,
                shadow_.data());
  if (units > raw_.size() / 2) shadow_.back() = 'a';  // a last odd byte, kept as it is
  if (reading_ == Reading::kWrite) {
    buffer_->MapUnits(shadow_.data(), units, raw_.data(), raw_.size(), *units_);
  }
  FeedText(shadow_);
}

// What the units leave at the text's end: its last odd byte, or a surrogate without its pair.
void WebRewrite::EndUnits() {
  if (!decided_) {
    Decide();  // a text shorter than the head that tells its encoding
    const std::string head = std::move(head_);
    if (!head.empty()) Take(head);
  }
  if (!units_) return;
  if (LoopMode()) {
    if (!half_) return;
    raw_.assign(1, *half_);
    half_.reset();
    FeedShadow(1);
    return;
  }
  decoded_.clear();
  odd_ = decoder_->Finish(decoded_);
  if (!decoded_.empty()) FeedText(decoded_);
}

void WebRewrite::FeedText(std::string_view piece) {
  switch (reading_) {
    case Reading::kGuess:
      lineRewriter_->Feed(piece, surveyor_.get());
      return;
    case Reading::kLook:
      if (analyzer_) {
        analyzer_->Feed(piece);
      } else {
        surveyor_->Feed(piece);
      }
      return;
    case Reading::kWrite:
      if (breakRewriter_) {
        breakRewriter_->Feed(piece);
      } else {
        lineRewriter_->Feed(piece);
      }
      return;
    case Reading::kDone:
      throw std::logic_error("a text was fed to a rewriting that is done");
  }
}

bool WebRewrite::WantsMore() const {
  if (reading_ == Reading::kDone) return false;
  return reading_ == Reading::kWrite || !analyzer_ || analyzer_->NeedsMore();
}

void WebRewrite::StartWriting() {
  output_.clear();
  if (DecodesUnits()) {
    // Lines are rewritten as UTF-8 and written back as the text's units, its mark first.
    unitWriter_ = std::make_unique<Utf8AsUtf16>(writer_, Utf16Form{*units_, unitsMarked_});
    buffer_ = std::make_unique<OutputBuffer>(*unitWriter_);
  } else {
    buffer_ = std::make_unique<OutputBuffer>(writer_);
  }
  reading_ = Reading::kWrite;
}

void WebRewrite::FlushOutput() {
  buffer_->Flush();
  if (unitWriter_) unitWriter_->Finish(odd_);
}

void WebRewrite::StartLineRewriter(const TextSurvey& survey) {
  lineRewriter_ = options_.mode == RemovalMode::kUnwrap
                      ? MakeUnwrapRewriter(options_.paragraphs, survey, *buffer_)
                      : MakeJoinRewriter(options_.paragraphs, survey, *buffer_);
}

void WebRewrite::EndGuess() {
  lineRewriter_->Finish();
  FlushOutput();
  const bool again = surveyor_->NextReading();
  if (!again) survey_ = surveyor_->Finish();
  if (!again && LinesStay()) {
    output_.clear();
    reading_ = Reading::kDone;
    return;
  }
  if (!again && survey_.utf8) {
    TakeLineResults();
    reading_ = Reading::kDone;
    return;
  }
  // The guess was wrong: the survey reads on (the text's words), or the text is written again.
  lineRewriter_.reset();
  buffer_.reset();
  output_.clear();
  if (again) {
    reading_ = Reading::kLook;
  } else {
    StartWriting();
    StartLineRewriter(survey_);
  }
}

void WebRewrite::EndReading() {
  EndUnits();
  switch (reading_) {
    case Reading::kLook:
      if (analyzer_) {
        const BreakAnalysis analysis = analyzer_->Finish();
        if (fed_ == 0) {
          // The loop reads an empty text as these words, which hold no break.
          output_ = kEmptyFileText;
          changed_ = true;
          reading_ = Reading::kDone;
        } else if (!analysis.hasDoubleBreak) {
          reading_ = Reading::kDone;  // the loop never runs: the text stays as it is
        } else {
          StartWriting();
          breakRewriter_ = std::make_unique<BreakRewriter>(options_.mode, analysis, *buffer_,
                                                           kNestingMemory, options_.lineBreaks);
        }
        return;
      }
      if (surveyor_->NextReading()) return;  // the survey reads the text once more
      survey_ = surveyor_->Finish();
      if (LinesStay()) {
        reading_ = Reading::kDone;
        return;
      }
      StartWriting();
      StartLineRewriter(survey_);
      return;
    case Reading::kGuess:
      EndGuess();
      return;
    case Reading::kWrite:
      if (breakRewriter_) {
        breakRewriter_->Finish();
        breaks_ = breakRewriter_->BreaksChanged();
        changed_ = true;  // a text with a double break always changes
      } else {
        lineRewriter_->Finish();
        TakeLineResults();
      }
      FlushOutput();
      reading_ = Reading::kDone;
      return;
    case Reading::kDone:
      return;
  }
}

std::string WebRewrite::TakeOutput() {
  std::string taken = std::move(output_);
  // Room for as much again, so that the output grows without being moved as it grows.
  output_ = std::string();
  output_.reserve(taken.capacity());
  return taken;
}

}  // namespace kelvane::web
