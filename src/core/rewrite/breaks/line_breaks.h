#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/modes.h"
#include "rewrite/breaks/break_rule.h"
#include "rewrite/breaks/break_walk.h"
#include "rewrite/output_buffer.h"

namespace kelvane {

// The first reading: fed the text in pieces, in order, it finds the BreakAnalysis.
class BreakRewriter;

class PairAnalysis;

class BreakAnalyzer {
 public:
  BreakAnalyzer(const BreakRule& rule, Spill nesting, LineBreaks breaks);
  // The rule of mode, a mode of the loop (else Failure).
  explicit BreakAnalyzer(RemovalMode mode, Spill nesting = kNestingMemory,
                         LineBreaks breaks = LineBreaks::kCrLf);
  ~BreakAnalyzer();
  BreakAnalyzer(const BreakAnalyzer&) = delete;
  BreakAnalyzer& operator=(const BreakAnalyzer&) = delete;

  void Feed(std::string_view piece);
  // False once the rest of the text can no longer change the analysis.
  bool NeedsMore() const;
  // True once the text read so far holds a double line break: the loop will run.
  bool FoundDoubleBreak() const;
  // Whether mode 2's guess that every pair goes is right for the text read so far. A text
  // whose highest pair is above its passes early on almost always stays so.
  bool GuessHolds();
  BreakAnalysis Finish();

 private:
  friend void FeedTogether(BreakRewriter&, BreakAnalyzer&, std::string_view);
  // What the first reading of a mode without pairs looks for, told by a BreakWalker.
  struct Counts {
    bool any;  // counting every break (else stopping at the first double break)
    bool found = false;
    std::uint64_t breaks = 0;
    std::uint64_t runs = 0;
    const char* Text(const char* p, const char* end, std::uint64_t& inRun);
    void Other(const char*, const char*) {}
    void Break(const char*, std::size_t, std::uint64_t number);
  };

  BreakWalker walker_;
  Counts counts_;
  std::unique_ptr<PairAnalysis> pairs_;  // mode 2 with CR LF breaks
};

// The second reading: fed the same text again, it writes what the removal loop would have
// left, in one pass and in bounded memory.
class BreakRewriter {
 public:
  BreakRewriter(const BreakRule& rule, BreakAnalysis analysis, OutputBuffer& out, Spill nesting,
                LineBreaks breaks);
  // The rule of mode, a mode of the loop (else Failure).
  BreakRewriter(RemovalMode mode, BreakAnalysis analysis, OutputBuffer& out,
                Spill nesting = kNestingMemory, LineBreaks breaks = LineBreaks::kCrLf);
  ~BreakRewriter();
  BreakRewriter(const BreakRewriter&) = delete;
  BreakRewriter& operator=(const BreakRewriter&) = delete;

  void Feed(std::string_view piece);
  void Finish();
  // How many line breaks were removed (modes 1 and 2) or replaced (mode 3) so far, as the
  // mode's rewriting counts them.
  std::uint64_t BreaksChanged() const;

 private:
  friend void FeedTogether(BreakRewriter&, BreakAnalyzer&, std::string_view);

  OutputBuffer& out_;
  std::unique_ptr<BreakRewriting> rewriting_;  // none: the text is written as it is
  BreakRewriting* everyPair_ = nullptr;        // the rewriting, where mode 2 takes every pair
};

// The same piece to a rewriter and to an analyzer still at work, in one walk over it where
// both look at runs of CRs and LFs (mode 2 guessing while it analyses).
void FeedTogether(BreakRewriter& rewriter, BreakAnalyzer& analyzer, std::string_view piece);

// The whole rewrite of a text held in memory by a mode of the loop.
std::string RemoveLineBreaks(std::string_view text, RemovalMode mode);

}  // namespace kelvane
