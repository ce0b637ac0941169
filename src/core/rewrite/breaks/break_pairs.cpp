// Mode 2 with CR LF breaks (every CR LF is removed, as often as the loop runs), where removing
// a pair can join a CR and an LF into a new one: read CR as an opening and LF as a closing
// bracket (the heights and meetings are explained at the top of line_breaks.cpp). The text is
// walked as runs of CRs and runs of LFs, which need nothing carried from one piece to the
// next: a run cut by a piece's end is two runs of the same kind in a row.
#include "rewrite/breaks/break_pairs.h"

#include <algorithm>
#include <vector>

#include "rewrite/breaks/number_stack.h"
#include "rewrite/simd/scan.h"

namespace kelvane {
namespace {

// Hands handler the span of other bytes, the run of CRs or the run of LFs that begins at
// p (before end); returns where it ends.
template <class Handler>
const char* OneRun(const char* p, const char* end, Handler& handler) {
  const char c = *p;
  if (c != '\r' && c != '\n') {
    const char* stop = FindCrOrLf(p + 1, end);
    handler.Other(p, stop);
    return stop;
  }
  const char* runEnd = RunEnd(p, end);
  const auto count = static_cast<std::uint64_t>(runEnd - p);
  if (c == '\r') {
    handler.Opens(count);
  } else {
    handler.Closes(count);
  }
  return runEnd;
}

// Walks a text as spans of other bytes, runs of CRs and runs of LFs.
template <class Handler>
void ForEachRun(const char* p, const char* end, Handler& handler) {
  while (p < end) p = OneRun(p, end, handler);
}

// ---- The first reading: the heights at which sibling pairs meet ----

// The heights at which two sibling pairs meet. Low heights, the usual ones, are bits; the
// rest are few (two pairs of height h take 4h bytes, so a text of n bytes meets at no more
// than the square root of n/2 distinct heights).
class Meetings {
 public:
  void Add(std::uint64_t height) {
    if (height < 64) {
      low_ |= std::uint64_t{1} << height;
    } else {
      high_.push_back(height);
      if (high_.size() > 2 * highDistinct_ + 64) Compact();
    }
  }
  bool HasLow(std::uint64_t height) const { return (low_ >> height & 1) != 0; }
  bool Has(std::uint64_t height) {
    if (height < 64) return HasLow(height);
    Compact();
    return std::binary_search(high_.begin(), high_.end(), height);
  }
  void Clear() {
    low_ = 0;
    high_.clear();
    highDistinct_ = 0;
  }

 private:
  void Compact() {
    std::sort(high_.begin(), high_.end());
    high_.erase(std::unique(high_.begin(), high_.end()), high_.end());
    highDistinct_ = high_.size();
  }

  std::uint64_t low_ = 0;
  std::vector<std::uint64_t> high_;
  std::size_t highDistinct_ = 0;
};

class Nesting final : public PairAnalysis {
 public:
  explicit Nesting(Spill spill) : stack_(spill) { stack_.Push(kTopLevel); }

  void Feed(const char* p, const char* end) override { ForEachRun(p, end, *this); }

  void Other(const char*, const char*) {
    // Nothing can pair across another byte: everything open is closed off for good.
    if (clean_) return;
    stack_.Clear();
    stack_.Push(kTopLevel);
    depth_ = 0;
    open_ = 0;
    clean_ = true;
  }

  void Opens(std::uint64_t count) {
    open_ += count;
    clean_ = false;
  }

  void Closes(std::uint64_t count) {
    clean_ = false;
    while (count > 0) {
      if (open_ > 0) {
        // Closing j open pairs that hold no closed pair yet: a chain, each inside the next,
        // the outermost of height j.
        const std::uint64_t j = std::min(count, open_);
        open_ -= j;
        count -= j;
        AddChild(j);
      } else if (depth_ > 0) {
        // The innermost frame closes: one higher than its highest child, the first kept.
        std::uint64_t highest = 0;
        std::uint64_t entry = stack_.Pop();
        for (; IsChild(entry); entry = stack_.Pop()) highest = entry >> 1;
        open_ = (entry >> 1) - 1;
        --depth_;
        --count;
        AddChild(highest + 1);
      } else {
        // An LF that closes nothing: what lies before it can never meet what follows.
        stack_.Clear();
        stack_.Push(kTopLevel);
        return;
      }
    }
  }

  bool FoundDoubleBreak() const override { return meetings_.HasLow(1); }

  // Nothing is open or held since the last other byte (or the start).
  bool Clean() const { return clean_; }
  // A lone CR LF between other bytes while clean: a pair of height 1 that meets nothing,
  // and the other byte after it closes everything off again.
  void LonePair() {
    if (highest_ == 0) highest_ = 1;
  }

  BreakAnalysis Result() override {
    if (!meetings_.Has(1)) return {false, 0, highest_};
    std::uint64_t height = 1;
    while (meetings_.Has(height + 1)) ++height;
    return {true, height, highest_};
  }

 private:
  // The open pairs that already hold a closed pair ("frames"), outermost first, on one
  // stack: for each, the open pairs between it and the frame around it (plus one), then the
  // heights of its closed children that a later sibling can still meet (strictly falling,
  // each the highest since the one before it). The top level is a frame that never closes.
  // The innermost frame's open pairs above it, holding none yet, are open_. A frame's count
  // is kept doubled and a child's height doubled plus one, so that each takes one number
  // (the deepest nestings keep a frame and a child per three bytes of text).
  static constexpr std::uint64_t kTopLevel = 0;
  static std::uint64_t FrameEntry(std::uint64_t outside) { return outside << 1; }
  static std::uint64_t ChildEntry(std::uint64_t height) { return height << 1 | 1; }
  static bool IsChild(std::uint64_t entry) { return (entry & 1) != 0; }

  void AddChild(std::uint64_t height) {
    if (height > highest_) highest_ = height;
    if (open_ > 0) {
      // The innermost open pair gets its first closed child: it becomes the innermost frame.
      stack_.Push(FrameEntry(open_));  // the open pairs left outside it, plus one
      stack_.Push(ChildEntry(height));
      ++depth_;
      open_ = 0;
      return;
    }
    const std::uint64_t entry = ChildEntry(height);
    std::uint64_t last = stack_.Top();
    while (IsChild(last) && last < entry) {
      stack_.Pop();
      last = stack_.Top();
    }
    if (last == entry) {
      meetings_.Add(height);
    } else {
      stack_.Push(entry);
    }
  }

  NumberStack stack_;
  std::uint64_t depth_ = 0;    // frames on the stack besides the top level
  std::uint64_t open_ = 0;     // open pairs above the innermost frame, holding none yet
  std::uint64_t highest_ = 0;  // the highest pair of the whole text
  Meetings meetings_;
  bool clean_ = true;
};

// ---- When every pair goes ----

// With every matched pair removed, a CR waits only to learn whether an LF will match it: an
// open CR is held as a count and written when its region ends unmatched.
class EveryPair final : public BreakRewriting {
 public:
  explicit EveryPair(OutputBuffer& out) : out_(out) {}

  void Feed(const char* p, const char* end) override {
    while (p < end) {
      if (open_ == 0) {
        // Nothing held: lines ending in a lone CR LF are written without the general walk.
        p = PutUntilLonePairs(p, end);
        if (p == end) return;
      }
      p = OneRun(p, end, *this);
    }
  }

  // Writes the other bytes from p on, dropping each lone CR LF between them (a pair that
  // goes), up to the first other run of CRs and LFs; returns where that begins, or end.
  const char* PutUntilLonePairs(const char* p, const char* end) {
    const char* q = PutUntilBreak<true>(p, end, out_);
    while (end - q >= 3 && q[0] == '\r' && q[1] == '\n' && q[2] != '\r' && q[2] != '\n') {
      ++changed_;
      q = PutUntilBreak<true>(q + 2, end, out_);
    }
    return q;
  }

  void Other(const char* p, const char* end) {
    if (open_ > 0) {
      out_.PutRepeated('\r', open_);
      open_ = 0;
    }
    out_.Put(p, static_cast<std::size_t>(end - p));
  }
  void Opens(std::uint64_t count) { open_ += count; }
  void Closes(std::uint64_t count) {
    const std::uint64_t matched = std::min(count, open_);
    open_ -= matched;
    changed_ += matched;
    // An LF that closes nothing stays.
    if (count > matched) out_.PutRepeated('\n', count - matched);
  }
  void Finish() override { Other(nullptr, nullptr); }

  bool Holding() const { return open_ > 0; }

 private:
  OutputBuffer& out_;
  std::uint64_t open_ = 0;
};

// ---- The second reading: pairs of height at most P go ----

class Pairs final : public BreakRewriting {
 public:
  Pairs(std::uint64_t passes, OutputBuffer& out, Spill spill)
      : passes_(passes), out_(out), below_(spill) {}

  void Feed(const char* p, const char* end) override { ForEachRun(p, end, *this); }

  void Other(const char* p, const char* end) {
    KeepUndecided();
    out_.Put(p, static_cast<std::size_t>(end - p));
  }

  void Opens(std::uint64_t count) {
    if (hasTop_ && top_.height == 0) {
      top_.count += count;
    } else {
      PushRun(Run{0, count});
    }
    undecidedCount_ += count;
  }

  void Closes(std::uint64_t count) {
    while (count > 0) {
      if (undecidedCount_ == 0) {
        // Each LF closes a kept pair or closes nothing: all of them stay.
        out_.PutRepeated('\n', count);
        return;
      }
      // Closing the run's pairs one after another: the i-th has height top_.height + i and
      // hands it to the next.
      const std::uint64_t reach = passes_ - top_.height;
      if (reach <= count && reach <= top_.count) {
        // That close removes a pair of height P: every pair still open around it is higher
        // and stays.
        top_.count -= reach;
        undecidedCount_ -= reach;
        count -= reach;
        changed_ += reach;
        if (top_.count == 0) PopRun();
        KeepUndecided();
        continue;
      }
      const std::uint64_t closed = std::min(count, top_.count);
      const std::uint64_t height = top_.height + closed;
      top_.count -= closed;
      undecidedCount_ -= closed;
      count -= closed;
      changed_ += closed;
      if (top_.count == 0) PopRun();
      if (undecidedCount_ > 0 && top_.height < height) {
        // The run now on top holds a pair that high.
        if (top_.count == 1) {
          top_.height = height;
        } else {
          --top_.count;
          PushRun(Run{height, 1});
        }
      }
    }
  }

  void Finish() override { KeepUndecided(); }

 private:
  // Open pairs whose fate is open: everything inside them so far is lower than P and has
  // been dropped, so their CRs are the only output held back. `height` is the highest pair
  // inside each; pairs with the same height are kept as one run. The innermost run is
  // top_, the ones around it wait on below_, two numbers each.
  struct Run {
    std::uint64_t height;
    std::uint64_t count;
  };

  void PushRun(Run run) {
    if (hasTop_) {
      below_.Push(top_.count);
      below_.Push(top_.height);
    }
    top_ = run;
    hasTop_ = true;
  }

  void PopRun() {
    hasTop_ = !below_.empty();
    if (hasTop_) {
      top_.height = below_.Pop();
      top_.count = below_.Pop();
    }
  }

  // The undecided CRs stay (they are higher than P, or never close): write them.
  void KeepUndecided() {
    if (undecidedCount_ == 0) return;
    out_.PutRepeated('\r', undecidedCount_);
    undecidedCount_ = 0;
    hasTop_ = false;
    below_.Clear();
  }

  std::uint64_t passes_;
  OutputBuffer& out_;
  bool hasTop_ = false;
  Run top_{};
  NumberStack below_;
  std::uint64_t undecidedCount_ = 0;
};

template <class First, class Second>
struct BothHandlers {
  First& first;
  Second& second;
  void Other(const char* p, const char* end) {
    first.Other(p, end);
    second.Other(p, end);
  }
  void Opens(std::uint64_t count) {
    first.Opens(count);
    second.Opens(count);
  }
  void Closes(std::uint64_t count) {
    first.Closes(count);
    second.Closes(count);
  }
};

// Mode 2 written as if every pair went while its analysis goes on. Most of a text is lines
// ending in a lone CR LF: with nothing open or held, each such break followed by another
// byte is a pair of height 1 that goes and meets nothing, and that byte closes everything
// off again, so the lines are written as they are without the general walk. Any other run
// of CRs and LFs takes the general walk, one run at a time.
void WalkBothWays(Nesting& nesting, EveryPair& everyPair, const char* p, const char* end) {
  BothHandlers<Nesting, EveryPair> both{nesting, everyPair};
  while (p < end) {
    if (nesting.Clean() && !everyPair.Holding()) {
      const std::uint64_t before = everyPair.changed();
      p = everyPair.PutUntilLonePairs(p, end);
      if (everyPair.changed() != before) nesting.LonePair();
      if (p == end) break;
    }
    p = OneRun(p, end, both);
  }
}

}  // namespace

std::unique_ptr<PairAnalysis> MakePairAnalysis(Spill spill) {
  return std::make_unique<Nesting>(spill);
}

std::unique_ptr<BreakRewriting> RemovePairs(BreakAnalysis analysis, OutputBuffer& out, Spill spill,
                                            LineBreaks) {
  // Every pair of height at most the analysis's passes goes. When no pair is higher than the
  // passes, every pair goes: the simple way does.
  if (analysis.EveryPairGoes()) return std::make_unique<EveryPair>(out);
  return std::make_unique<Pairs>(std::max<std::uint64_t>(analysis.passes, 1), out, spill);
}

void FeedBothWays(PairAnalysis& analysis, BreakRewriting& everyPair, const char* p,
                  const char* end) {
  WalkBothWays(static_cast<Nesting&>(analysis), static_cast<EveryPair&>(everyPair), p, end);
}

}  // namespace kelvane
