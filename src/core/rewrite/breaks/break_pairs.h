#pragma once

#include <cstddef>
#include <memory>

#include "rewrite/breaks/break_rule.h"

namespace kelvane {

// Mode 2 with CR LF breaks, where removing a pair can make a new one: its first reading,
// which finds the BreakAnalysis, and its rewritings.
class PairAnalysis {
 public:
  virtual ~PairAnalysis() = default;
  virtual void Feed(const char* p, const char* end) = 0;
  virtual bool FoundDoubleBreak() const = 0;
  virtual BreakAnalysis Result() = 0;
};

std::unique_ptr<PairAnalysis> MakePairAnalysis(Spill spill);

// One walk for a rewriting made for every pair to go and an analysis still at work.
void FeedBothWays(PairAnalysis& analysis, BreakRewriting& everyPair, const char* p,
                  const char* end);

}  // namespace kelvane
