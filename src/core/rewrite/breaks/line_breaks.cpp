// Rewriting line breaks in one or two streaming readings of the text.
//
// The removal loop repeats its mode's replacement pass while the text holds CR LF CR LF.
// Run literally it costs a pass over the whole text per round. Here each mode is computed
// from what the loop leaves, in time linear in the text:
//
// - Mode 1 (every CR LF CR LF becomes CR LF) shortens every run of adjacent line breaks by
//   half per pass and never joins breaks of different runs: each run ends as one break.
// - Mode 3 (every CR LF becomes a space) runs once: no CR LF survives the pass.
// - Mode 2 (every CR LF is removed) can join a CR and an LF into a new break. Read CR as an
//   opening and LF as a closing bracket: a matched pair with only matched pairs between its
//   ends vanishes in pass 1 + (the highest pass of the pairs inside it), its "height".
//   After p passes the text holds CR LF CR LF exactly when two sibling pairs of height p + 1
//   meet with no higher sibling between them. The first reading finds the heights at which
//   such meetings happen and so the number of passes P; the second removes every pair of
//   height at most P.
//
// Every rewriting reads the text through one BreakWalker, which knows what a break is and
// carries it across pieces; each mode here says only what it does with text and at a break.
// Mode 2 with CR LF breaks reads CRs and LFs as brackets instead (break_pairs.cpp).
#include "rewrite/breaks/line_breaks.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/error_trap.h"
#include "rewrite/breaks/break_pairs.h"
#include "rewrite/mode_rules.h"

namespace kelvane {
// ---- The first reading ----

const char* BreakAnalyzer::Counts::Text(const char* p, const char* end, std::uint64_t& inRun) {
  if (!any) {
    // Only a double break matters: whatever holds none is passed over whole.
    const char* stop = StretchBeforeDoubleBreak(p, end, inRun);
    if (stop > p) return stop;
  }
  return FindCrOrLf(p + 1, end);
}

void BreakAnalyzer::Counts::Break(const char*, std::size_t, std::uint64_t number) {
  ++breaks;
  if (number == 1) {
    ++runs;
  } else {
    found = true;  // two breaks in a row
  }
}

BreakAnalyzer::BreakAnalyzer(const BreakRule& rule, Spill nesting, LineBreaks breaks)
    : walker_(breaks), counts_{breaks == LineBreaks::kAny} {
  if (rule.pairs) pairs_ = MakePairAnalysis(nesting);
}

BreakAnalyzer::BreakAnalyzer(RemovalMode mode, Spill nesting, LineBreaks breaks)
    : BreakAnalyzer(BreakRuleOf(mode, breaks), nesting, breaks) {}

BreakAnalyzer::~BreakAnalyzer() = default;

void BreakAnalyzer::Feed(std::string_view piece) {
  if (pairs_) {
    pairs_->Feed(piece.data(), piece.data() + piece.size());
  } else if (NeedsMore()) {
    walker_.Feed(piece.data(), piece.data() + piece.size(), counts_);
  }
}

bool BreakAnalyzer::NeedsMore() const {
  // Mode 2 wants the heights of the whole text, any breaks their counts.
  return pairs_ != nullptr || counts_.any || !counts_.found;
}

bool BreakAnalyzer::FoundDoubleBreak() const {
  if (pairs_) return pairs_->FoundDoubleBreak();
  return counts_.found || walker_.SecondBreakWaiting();
}

bool BreakAnalyzer::GuessHolds() { return !pairs_ || pairs_->Result().EveryPairGoes(); }

BreakAnalysis BreakAnalyzer::Finish() {
  if (pairs_) return pairs_->Result();
  walker_.Finish(counts_);
  return {counts_.found, counts_.found ? 1u : 0u, 0};
}

BreakRewriter::BreakRewriter(const BreakRule& rule, BreakAnalysis analysis, OutputBuffer& out,
                             Spill nesting, LineBreaks breaks)
    : out_(out) {
  if (!analysis.hasDoubleBreak) return;  // written as it is
  rewriting_ = rule.make(analysis, out, nesting, breaks);
  if (rule.pairs && analysis.EveryPairGoes()) everyPair_ = rewriting_.get();
}

BreakRewriter::BreakRewriter(RemovalMode mode, BreakAnalysis analysis, OutputBuffer& out,
                             Spill nesting, LineBreaks breaks)
    : BreakRewriter(BreakRuleOf(mode, breaks), analysis, out, nesting, breaks) {}

BreakRewriter::~BreakRewriter() = default;

void BreakRewriter::Feed(std::string_view piece) {
  if (piece.empty()) return;
  if (rewriting_) {
    rewriting_->Feed(piece.data(), piece.data() + piece.size());
  } else {
    out_.Put(piece.data(), piece.size());
  }
}

std::uint64_t BreakRewriter::BreaksChanged() const {
  return rewriting_ ? rewriting_->changed() : 0;
}

void BreakRewriter::Finish() {
  if (rewriting_) rewriting_->Finish();
}

void FeedTogether(BreakRewriter& rewriter, BreakAnalyzer& analyzer, std::string_view piece) {
  if (rewriter.everyPair_ && analyzer.pairs_ && !piece.empty()) {
    FeedBothWays(*analyzer.pairs_, *rewriter.everyPair_, piece.data(), piece.data() + piece.size());
    return;
  }
  rewriter.Feed(piece);
  analyzer.Feed(piece);
}

std::string RemoveLineBreaks(std::string_view text, RemovalMode mode) {
  BreakAnalyzer analyzer(mode);
  analyzer.Feed(text);
  const BreakAnalysis analysis = analyzer.Finish();
  std::string result;
  result.reserve(text.size());
  StringWriter writer(result);
  OutputBuffer buffer(writer);
  BreakRewriter rewriter(mode, analysis, buffer);
  rewriter.Feed(text);
  rewriter.Finish();
  buffer.Flush();
  return result;
}

}  // namespace kelvane
