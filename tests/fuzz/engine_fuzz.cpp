// libFuzzer target for the streaming engine: the text cut into pieces of random sizes, fed
// to both readings through an output buffer of random capacity, and read the whole way a
// file is, in the mode the first byte picks, must come out byte for byte as the literal
// removal loop leaves it; in a mode that rewrites lines (unwrap, join, with the options the
// second byte picks), as the plain reference of paragraphs does, surveyed first or written on
// the guess a file is written on where the survey shows it right.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "rewrite/breaks/line_breaks.h"
#include "rewrite/empty_text.h"
#include "rewrite/lines/paragraphs.h"
#include "rewrite/mode_rules.h"
#include "rewrite/session.h"
#include "support/literal_loop.h"
#include "support/paragraph_reference.h"

namespace {

// Input: mode, output buffer capacity, a count of piece sizes and the sizes, then the text.
struct Case {
  kelvane::RemovalMode mode;
  std::size_t capacity;
  std::vector<std::size_t> pieces;
  std::string_view text;
};

bool Parse(const std::uint8_t* data, std::size_t size, Case& c) {
  if (size < 3) return false;
  c.mode = kelvane::kModes[data[0] % std::size(kelvane::kModes)].mode;
  c.capacity = std::size_t{data[1]} % 64 + 1;
  const std::size_t count = std::size_t{data[2]} % 8 + 1;
  if (size < 3 + count) return false;
  for (std::size_t k = 0; k < count; ++k) c.pieces.push_back(std::size_t{data[3 + k]} + 1);
  c.text = std::string_view(reinterpret_cast<const char*>(data) + 3 + count, size - 3 - count);
  return true;
}

template <class Feed>
void InPieces(const Case& c, Feed&& feed) {
  std::size_t at = 0;
  for (std::size_t k = 0; at < c.text.size(); ++k) {
    const std::size_t n = std::min(c.pieces[k % c.pieces.size()], c.text.size() - at);
    feed(c.text.substr(at, n));
    at += n;
  }
}

// Both readings as the file is written: the analysis, then the rewrite by it (or, for mode
// 2, by the guess that every pair goes, which must be right whenever the analysis says so).
std::string Rewrite(const Case& c, std::size_t nestingMemory, bool speculate,
                    kelvane::BreakAnalysis& analysis) {
  kelvane::BreakAnalyzer analyzer(c.mode, nestingMemory);
  InPieces(c, [&](std::string_view piece) {
    if (analyzer.NeedsMore()) analyzer.Feed(piece);
  });
  analysis = analyzer.Finish();
  std::string out;
  kelvane::StringWriter writer(out);
  kelvane::OutputBuffer buffer(writer, c.capacity);
  kelvane::BreakRewriter rewriter(
      c.mode, speculate ? kelvane::BreakAnalysis::Speculation() : analysis, buffer, nestingMemory);
  InPieces(c, [&](std::string_view piece) { rewriter.Feed(piece); });
  rewriter.Finish();
  buffer.Flush();
  return out;
}

// Mode 2 as a large file is written: the analysis alone over the first half of the pieces,
// then the guess written while the analysis finishes in the same walk.
std::string GuessWhileAnalysing(const Case& c, std::size_t nestingMemory,
                                kelvane::BreakAnalysis& analysis) {
  kelvane::BreakAnalyzer analyzer(c.mode, nestingMemory);
  std::string out;
  kelvane::StringWriter writer(out);
  kelvane::OutputBuffer buffer(writer, c.capacity);
  kelvane::BreakRewriter rewriter(c.mode, kelvane::BreakAnalysis::Speculation(), buffer,
                                  nestingMemory);
  std::size_t at = 0;
  InPieces(c, [&](std::string_view piece) {
    if (at < c.text.size() / 2) {
      analyzer.Feed(piece);
      rewriter.Feed(piece);
    } else {
      kelvane::FeedTogether(rewriter, analyzer, piece);
    }
    at += piece.size();
  });
  rewriter.Finish();
  buffer.Flush();
  analysis = analyzer.Finish();
  return out;
}

// The text as a file is read: in pieces of one size, the first piece's size chosen.
class MemoryText {
 public:
  explicit MemoryText(std::string_view text) : text_(text) {}
  std::size_t Read(char* piece, std::size_t size) {
    const std::size_t n = std::min(size, text_.size() - at_);
    std::copy_n(text_.data() + at_, n, piece);
    at_ += n;
    return n;
  }
  void Rewind() { at_ = 0; }
  std::int64_t Length() const { return static_cast<std::int64_t>(text_.size()); }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// The whole way a file goes, through the session every front end drives: the readings it
// asks for (the first to the first double break; the text kept, written from the first piece,
// written once, or guessed while analysed and written again), as a file is read.
std::string AsAFile(const Case& c, const kelvane::RewriteOptions& options, bool rewritable) {
  MemoryText text(c.text);
  kelvane::StringOutput output;
  kelvane::SessionLimits limits;
  limits.rewritable = rewritable;
  limits.outputBlock = c.capacity;
  kelvane::RewriteSession session(options, output, limits);
  const std::size_t pieceSize = c.pieces.front();
  std::vector<char> piece(pieceSize);
  kelvane::PulledText<MemoryText> pulled(session, text, piece.data(), pieceSize);
  pulled.Finish();
  return session.KeepsText() ? std::string(c.text) : output.text;
}

// The same session fed as the page feeds it: every reading in the case's pieces, stopped
// where the session wants no more.
std::string AsThePage(const Case& c, const kelvane::RewriteOptions& options) {
  kelvane::StringOutput output;
  kelvane::SessionLimits limits;
  limits.outputBlock = c.capacity;
  kelvane::RewriteSession session(options, output, limits);
  while (session.NextReading() != kelvane::RewriteSession::Reading::kDone) {
    std::size_t at = 0;
    for (std::size_t k = 0; at < c.text.size() && session.WantsMore(); ++k) {
      const std::size_t n = std::min(c.pieces[k % c.pieces.size()], c.text.size() - at);
      session.Feed(c.text.substr(at, n));
      at += n;
    }
    session.EndReading(at == c.text.size());
  }
  return session.KeepsText() ? std::string(c.text) : output.text;
}

// Unwrap or join: the survey and the rewriting in the case's pieces, against join's
// reference, or unwrap fed whole, with options from the bits of flags.
void CheckLines(const Case& c, std::uint8_t flags) {
  kelvane::test::ParagraphRules rules;
  rules.anyBreak = (flags & 1) == 0;
  rules.structure = (flags & 2) == 0;
  rules.keepShortLines = (flags & 4) != 0;
  rules.hyphens = static_cast<kelvane::test::Hyphens>((flags >> 3) % 3);
  static const char* const kStrings[] = {" ", "", ", ", "\n"};
  rules.joinWith = kStrings[(flags >> 5) % 4];
  kelvane::ParagraphOptions options;
  options.lineBreaks = rules.anyBreak ? kelvane::LineBreaks::kAny : kelvane::LineBreaks::kCrLf;
  options.structure = rules.structure;
  options.keepShortLines = rules.keepShortLines;
  options.hyphens = static_cast<kelvane::Hyphens>(static_cast<int>(rules.hyphens));
  options.joinWith = rules.joinWith;
  const kelvane::LineRule rule = kelvane::LineRuleOf(c.mode);
  // A mode without the hyphen rule gathers no words.
  if (!rule.hyphens) options.hyphens = kelvane::Hyphens::kKeep;
  const std::string text(c.text);
  kelvane::TextSurveyor surveyor(options);
  int readings = 0;
  do {
    ++readings;
    InPieces(c, [&](std::string_view piece) { surveyor.Feed(piece); });
  } while (surveyor.NextReading());
  const kelvane::TextSurvey survey = surveyor.Finish();
  const auto rewrite = [&](const kelvane::TextSurvey& by, bool whole = false) {
    std::string out;
    kelvane::StringWriter writer(out);
    kelvane::OutputBuffer buffer(writer, c.capacity);
    const auto rewriter = rule.make(options, by, buffer, kelvane::MemoryScratch());
    if (whole) {
      rewriter->Feed(text);
    } else {
      InPieces(c, [&](std::string_view piece) { rewriter->Feed(piece); });
    }
    rewriter->Finish();
    buffer.Flush();
    return out;
  };
  const std::string expected = c.mode == kelvane::RemovalMode::kJoin
                                   ? kelvane::test::JoinLines(text, rules)
                                   : rewrite(survey, true);
  if (rewrite(survey) != expected) std::abort();
  // A file is written on the guess that it is UTF-8 with no line ending in a hyphen, kept
  // wherever one reading showed the guess right: then it must be the same bytes.
  kelvane::TextSurvey guess;
  guess.anyNonBlankLine = true;
  if (rule.guesses && readings == 1 && survey.utf8 && survey.anyNonBlankLine &&
      !options.keepShortLines && rewrite(guess) != expected) {
    std::abort();
  }
  // And the whole way, as every front end goes.
  kelvane::RewriteOptions whole{c.mode, options.lineBreaks, kelvane::TextEncoding::kBytes, options};
  if (AsAFile(c, whole, true) != expected || AsAFile(c, whole, false) != expected ||
      AsThePage(c, whole) != expected) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Case c;
  if (!Parse(data, size, c)) return 0;
  const kelvane::ModeRule rule = kelvane::ModeRuleOf(c.mode, kelvane::LineBreaks::kCrLf);
  if (std::holds_alternative<kelvane::LineRule>(rule)) {
    CheckLines(c, data[1]);
    return 0;
  }
  const kelvane::test::Literal expected = kelvane::test::LiteralLoop(std::string(c.text), c.mode);
  // The second byte's top bit: mode 2's nesting kept in 64 bytes, the rest spilled.
  const std::size_t memory = data[1] & 0x80 ? 64 : kelvane::kNestingMemory;
  kelvane::BreakAnalysis analysis;
  if (Rewrite(c, memory, false, analysis) != expected.text) std::abort();
  // The session reads an empty text as the loop's words, as a file reads.
  const std::string whole = c.text.empty() ? std::string(kelvane::kEmptyFileText) : expected.text;
  const kelvane::RewriteOptions options{c.mode};
  if (AsAFile(c, options, true) != whole || AsAFile(c, options, false) != whole ||
      AsThePage(c, options) != whole) {
    std::abort();
  }
  if (analysis.hasDoubleBreak != (expected.passes > 0)) std::abort();
  // Only a rule that reads pairs guesses.
  if (!std::get<kelvane::BreakRule>(rule).pairs) return 0;
  if (analysis.passes != expected.passes) std::abort();
  kelvane::BreakAnalysis again;
  if (analysis.EveryPairGoes() && Rewrite(c, memory, true, again) != expected.text) std::abort();
  const std::string guessed = GuessWhileAnalysing(c, memory, again);
  if (again.passes != analysis.passes || again.highestPair != analysis.highestPair) std::abort();
  if (analysis.EveryPairGoes() && guessed != expected.text) std::abort();
  return 0;
}
