#pragma once

// What a mode of the removal loop is made of, below the readings that use it: what its first
// reading finds (BreakAnalysis) and how its writing rewrites (a BreakRewriting, made by its
// BreakRule). The rules themselves are in rules.h and break_pairs.cpp; which mode takes which
// is said once, in mode_rules.cpp.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/scratch.h"
#include "rewrite/breaks/break_walk.h"
#include "rewrite/output_buffer.h"

namespace kelvane {

// What the removal loop would do with a text: it runs only when the text holds a double
// line break (CR LF CR LF), and then repeats its mode's replacement pass until none is
// left. `passes` is how often it would run the pass (known exactly in mode 2; in modes 1
// and 3 the result does not depend on it, so it is 1 whenever the loop runs).
// `highestPair` (mode 2) is the height of the highest matched CR ... LF pair: the loop
// removes every pair when it is no more than `passes`, which is the usual case.
struct BreakAnalysis {
  bool hasDoubleBreak = false;
  std::uint64_t passes = 0;
  std::uint64_t highestPair = 0;

  // Mode 2's rewriting before the analysis is complete: every pair goes. The output is
  // right if the finished analysis says every pair goes (EveryPairGoes()).
  static constexpr BreakAnalysis Speculation() { return {true, ~std::uint64_t{0}, 0}; }
  bool EveryPairGoes() const { return hasDoubleBreak && highestPair <= passes; }
};

// How much of mode 2's state about nested CRs and LFs each reading keeps in memory; a
// deeper nesting waits in a scratch file.
inline constexpr std::size_t kNestingMemory = std::size_t{16} << 20;

// One mode's rewriting of a text that holds a double break, fed it in pieces.
class BreakRewriting {
 public:
  virtual ~BreakRewriting() = default;
  virtual void Feed(const char* p, const char* end) = 0;
  virtual void Finish() = 0;
  std::uint64_t changed() const { return changed_; }

 protected:
  std::uint64_t changed_ = 0;  // line breaks removed or replaced
};

// A mode of the removal loop.
struct BreakRule {
  // Its first reading must find the heights of CR ... LF pairs (mode 2 with CR LF breaks,
  // where removing a pair can make a new break); else it looks only for a double break.
  bool pairs = false;
  std::unique_ptr<BreakRewriting> (*make)(BreakAnalysis analysis, OutputBuffer& out, Spill spill,
                                          LineBreaks breaks) = nullptr;
};

// Mode 2 over CR LF, where removing a pair can make a new break (break_pairs.cpp); the other
// rules are in rules.h.
std::unique_ptr<BreakRewriting> RemovePairs(BreakAnalysis analysis, OutputBuffer& out, Spill spill,
                                            LineBreaks breaks);

}  // namespace kelvane
