// The survey: what a first reading of a text finds that the rewritings of lines need.
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "rewrite/lines/paragraphs.h"
#include "rewrite/lines/survey_state.h"
#include "rewrite/lines/word_search.h"

namespace kelvane {

TextKind KindOfName(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || name.find_first_of("/\\", dot) != std::string_view::npos) {
    return TextKind::kAuto;
  }
  std::string extension;
  for (const char c : name.substr(dot + 1)) {
    extension += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
  if (extension == "md" || extension == "markdown") return TextKind::kMarkdown;
  if (extension == "srt" || extension == "vtt") return TextKind::kSubtitles;
  return TextKind::kAuto;
}

TextSurveyor::TextSurveyor(const ParagraphOptions& options, std::size_t wordMemory,
                           bool searchWords)
    : state_(std::make_unique<State>(options, false, wordMemory)),
      options_(options),
      wordMemory_(wordMemory),
      searchWords_(searchWords) {
  if (options.hyphens == Hyphens::kAuto) survey_.words = std::make_shared<TextWords>();
}
TextSurveyor::~TextSurveyor() = default;
void TextSurveyor::Feed(std::string_view piece) {
  if (search_) {
    search_->Feed(piece);
  } else {
    state_->Feed(piece);
  }
}

bool TextSurveyor::NextReading() {
  if (done_) return false;
  if (search_) {
    survey_.words = search_->Finish();
    done_ = true;
    return false;
  }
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
    // The words the hyphens ask about, looked for alone where they are known (none: no
    // reading); else every word of the text.
    if (searchWords_ && state_->HyphenWordsKnown(survey_)) {
      const auto pairs = state_->TakeHyphenPairs();
      if (pairs.empty()) {
        survey_.words = std::move(none);
        done_ = true;
        return false;
      }
      search_ = std::make_unique<lines::WordSearch>(pairs);
      return true;
    }
    state_ = std::make_unique<State>(options_, true, wordMemory_, survey_.utf8);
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

}  // namespace kelvane
