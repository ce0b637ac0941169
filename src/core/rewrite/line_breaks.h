#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/modes.h"
#include "rewrite/break_walk.h"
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

// The first reading: fed the text in pieces, in order, it finds the BreakAnalysis.
class BreakRewriter;

class PairAnalysis;

class BreakAnalyzer {
 public:
  explicit BreakAnalyzer(RemovalMode mode, std::size_t nestingMemory = kNestingMemory,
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
  // With line breaks of any kind, once fed the whole text: how many breaks it has, and in
  // how many runs of consecutive breaks.
  std::uint64_t AnyBreakCount() const;
  std::uint64_t AnyBreakRuns() const;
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
  BreakRewriter(RemovalMode mode, BreakAnalysis analysis, OutputBuffer& out,
                std::size_t nestingMemory = kNestingMemory, LineBreaks breaks = LineBreaks::kCrLf);
  ~BreakRewriter();
  BreakRewriter(const BreakRewriter&) = delete;
  BreakRewriter& operator=(const BreakRewriter&) = delete;

  void Feed(std::string_view piece);
  void Finish();
  // How many line breaks were removed (modes 1 and 2) or replaced (mode 3) so far, as the
  // mode's rewriting counts them.
  std::uint64_t BreaksChanged() const;

  // One mode's rewriting of a text that holds a double break.
  class Rewriting {
   public:
    virtual ~Rewriting() = default;
    virtual void Feed(const char* p, const char* end) = 0;
    virtual void Finish() = 0;
    std::uint64_t changed() const { return changed_; }

   protected:
    std::uint64_t changed_ = 0;  // line breaks removed or replaced
  };

 private:
  friend void FeedTogether(BreakRewriter&, BreakAnalyzer&, std::string_view);

  OutputBuffer& out_;
  std::unique_ptr<Rewriting> rewriting_;  // none: the text is written as it is
  Rewriting* everyPair_ = nullptr;        // the rewriting, where mode 2 takes every pair
};

// The same piece to a rewriter and to an analyzer still at work, in one walk over it where
// both look at runs of CRs and LFs (mode 2 guessing while it analyses).
void FeedTogether(BreakRewriter& rewriter, BreakAnalyzer& analyzer, std::string_view piece);

// The whole rewrite of a text held in memory.
std::string RemoveLineBreaks(std::string_view text, RemovalMode mode);

}  // namespace kelvane
