#include "web/web_rewrite.h"

#include <stdexcept>
#include <utility>

#include "rewrite/empty_text.h"

namespace kelvane::web {

WebRewrite::WebRewrite(const WebOptions& options) : options_(options) {
  RequireValidMode(options.mode);
  // The first reading looks: how the loop would run, or what the lines are.
  if (LoopMode()) {
    analyzer_ = std::make_unique<BreakAnalyzer>(options.mode, kNestingMemory, options.lineBreaks);
  } else {
    surveyor_ = std::make_unique<TextSurveyor>(options.paragraphs);
    // The longest line is wanted before the first break: only then is the text looked at
    // before it is written.
    if (!options.paragraphs.keepShortLines) {
      guess_.anyNonBlankLine = true;
      StartWriting();
      StartLineRewriter(guess_);
      reading_ = Reading::kGuess;
    }
  }
}

WebRewrite::~WebRewrite() = default;

bool WebRewrite::LoopMode() const { return IsLoopMode(options_.mode); }

WebRewrite::Reading WebRewrite::NextReading() {
  fed_ = 0;
  return reading_;
}

void WebRewrite::Feed(std::string_view piece) {
  fed_ += piece.size();
  switch (reading_) {
    case Reading::kGuess:
      lineRewriter_->FeedSurveying(piece, *surveyor_);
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
  buffer_ = std::make_unique<OutputBuffer>(writer_);
  reading_ = Reading::kWrite;
}

void WebRewrite::StartLineRewriter(const TextSurvey& survey) {
  lineRewriter_ = options_.mode == RemovalMode::kUnwrap
                      ? MakeUnwrapRewriter(options_.paragraphs, survey, *buffer_)
                      : MakeJoinRewriter(options_.paragraphs, survey, *buffer_);
}

void WebRewrite::EndGuess() {
  lineRewriter_->Finish();
  buffer_->Flush();
  const bool again = surveyor_->NextReading();
  if (!again) survey_ = surveyor_->Finish();
  if (!again && (fed_ == 0 || (options_.mode == RemovalMode::kJoin && !survey_.anyNonBlankLine))) {
    // An empty text, or one join finds no line in, stays as it is.
    output_.clear();
    reading_ = Reading::kDone;
    return;
  }
  if (!again && survey_.utf8) {
    changed_ = lineRewriter_->Changed();
    breaks_ = lineRewriter_->Counts().joined;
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
      if (fed_ == 0 || (options_.mode == RemovalMode::kJoin && !survey_.anyNonBlankLine)) {
        reading_ = Reading::kDone;  // an empty text, or one join finds no line in, stays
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
        breaks_ = lineRewriter_->Counts().joined;
        changed_ = lineRewriter_->Changed();
      }
      buffer_->Flush();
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
