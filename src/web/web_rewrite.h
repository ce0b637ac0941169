#pragma once

// A text rewritten by mode for the web page, which cannot read a file at will: the page
// feeds the text from its start once for each reading asked for, in pieces, and takes the
// output as it comes. Only the rewrite layer: no file, thread or system call.
//
//   WebRewrite rewrite(options);
//   for (Reading r; (r = rewrite.NextReading()) != Reading::kDone;) {
//     if (r == Reading::kWrite) drop the output taken so far (a guess's)
//     while (rewrite.WantsMore() && the text has more) rewrite.Feed(next piece);
//     rewrite.EndReading();
//     take rewrite.TakeOutput() as it grows (in a writing or a guess)
//   }
//   Changed() false: the output is the text as it was (where nothing was written, the
//   page keeps the text itself).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/modes.h"
#include "rewrite/line_breaks.h"
#include "rewrite/paragraphs.h"
#include "rewrite/units.h"
#include "rewrite/utf16_text.h"

namespace kelvane::web {

struct WebOptions {
  RemovalMode mode = RemovalMode::kCollapseBreaks;
  // The window's rule for modes 1 to 3; the modes that rewrite lines take theirs from
  // paragraphs.lineBreaks.
  LineBreaks lineBreaks = LineBreaks::kCrLf;
  ParagraphOptions paragraphs = {};
  // kAuto: a text that starts with a UTF-16 mark is read as its units (modes 1 to 3) or its
  // characters (unwrap, join), and written back so.
  TextEncoding encoding = TextEncoding::kBytes;
};

class WebRewrite {
 public:
  // A look writes nothing; a guess writes what the writing would if the text is what most
  // texts are (the modes that rewrite lines: UTF-8, no line ending in a hyphen), and is the
  // last reading when the look it also is shows that; a writing starts the output afresh.
  enum class Reading { kLook, kGuess, kWrite, kDone };

  // Throws Failure for a mode it does not know.
  explicit WebRewrite(const WebOptions& options);
  ~WebRewrite();
  WebRewrite(const WebRewrite&) = delete;
  WebRewrite& operator=(const WebRewrite&) = delete;

  // What the next reading of the whole text is for: a look (nothing written) or the writing.
  Reading NextReading();
  void Feed(std::string_view piece);
  // False once the rest of this reading's text can change nothing.
  bool WantsMore() const;
  void EndReading();

  // The output written so far, handed over.
  std::string TakeOutput();
  // Once done: whether the output differs from the text.
  bool Changed() const { return changed_; }
  // Line breaks removed or replaced (modes 1 to 3), or joined (unwrap, join).
  std::uint64_t BreaksChanged() const { return breaks_; }

 private:
  bool LoopMode() const;
  // Unwrap or join on a UTF-16 text: read as UTF-8, written back as its units.
  bool DecodesUnits() const;
  void StartDecoding();
  // The surveyed text is its own output: empty, or one join finds no line in.
  bool LinesStay() const;
  void TakeLineResults();
  void StartWriting();
  void StartLineRewriter(const TextSurvey& survey);
  void EndGuess();
  void Decide();
  void Take(std::string_view piece);
  void FeedShadow(std::size_t units);
  void EndUnits();
  void FeedText(std::string_view piece);
  void FlushOutput();

  WebOptions options_;
  Reading reading_ = Reading::kLook;
  bool started_ = false;
  std::uint64_t fed_ = 0;  // bytes of the current reading
  // How the text is encoded, told by its first two bytes in the first reading.
  bool decided_ = false;
  std::string head_;
  std::optional<bool> units_;            // a UTF-16 text's byte order (true: big-endian)
  bool unitsMarked_ = true;              // and whether it starts with the mark
  std::optional<char> half_;             // modes 1 to 3: a unit's first byte, cut by a piece's end
  std::string raw_;                      // modes 1 to 3: a piece's whole units
  std::string shadow_;                   // modes 1 to 3: their shadow, which the engine reads
  std::optional<Utf16Decoder> decoder_;  // unwrap, join: the units as UTF-8
  std::size_t markLeft_ = 0;             // unwrap, join: mark bytes not read yet
  std::string decoded_;
  std::optional<char> odd_;  // unwrap, join: the text's last odd byte
  std::unique_ptr<Utf8AsUtf16> unitWriter_;
  std::string output_;
  StringWriter writer_{output_};
  std::unique_ptr<OutputBuffer> buffer_;
  std::unique_ptr<BreakAnalyzer> analyzer_;
  std::unique_ptr<BreakRewriter> breakRewriter_;
  std::unique_ptr<TextSurveyor> surveyor_;
  TextSurvey survey_;
  TextSurvey guess_;  // what the guess's rewriter reads, for as long as it lives
  std::unique_ptr<ParagraphRewriter> lineRewriter_;
  bool changed_ = false;
  std::uint64_t breaks_ = 0;
};

}  // namespace kelvane::web
