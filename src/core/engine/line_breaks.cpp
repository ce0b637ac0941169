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
#include "engine/line_breaks.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/error_trap.h"
#include "engine/spill_stack.h"

namespace kelvane {
namespace {

constexpr std::string_view kDoubleBreak = "\r\n\r\n";

// The first CR or LF in [p, end), or end.
const char* FindCrOrLf(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  while (end - p >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int mask =
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)));
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && *p != '\r' && *p != '\n') ++p;
  return p;
}

const char* RunEnd(const char* p, const char* end) {
  const char c = *p;
  ++p;
  while (p < end && *p == c) ++p;
  return p;
}

// Walks a text as spans of other bytes, runs of CRs and runs of LFs.
template <class Handler>
void ForEachRun(const char* p, const char* end, Handler& handler) {
  while (p < end) {
    const char* stop = FindCrOrLf(p, end);
    if (stop != p) {
      handler.Other(p, stop);
      p = stop;
      if (p == end) break;
    }
    const char* runEnd = RunEnd(p, end);
    const auto count = static_cast<std::uint64_t>(runEnd - p);
    if (*p == '\r') {
      handler.Opens(count);
    } else {
      handler.Closes(count);
    }
    p = runEnd;
  }
}

}  // namespace

void RequireValidMode(RemovalMode mode) {
  if (!IsValidMode(mode)) {
    throw Failure("Removal mode " + std::to_string(static_cast<int>(mode)) +
                  " is not one of 1, 2 and 3.");
  }
}

// ---- OutputBuffer ----

OutputBuffer::OutputBuffer(ByteWriter& writer, std::size_t capacity)
    : writer_(writer),
      buffer_(std::make_unique_for_overwrite<char[]>(capacity)),
      capacity_(capacity) {}

void OutputBuffer::PutLarge(const char* data, std::size_t size) {
  Flush();
  if (size > capacity_) {
    writer_.WriteBytes(data, size);
  } else {
    std::memcpy(buffer_.get(), data, size);
    size_ = size;
  }
}

void OutputBuffer::PutRepeated(char c, std::uint64_t count) {
  while (count > 0) {
    if (size_ == capacity_) Flush();
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(count, capacity_ - size_));
    std::memset(buffer_.get() + size_, c, n);
    size_ += n;
    count -= n;
  }
}

void OutputBuffer::Flush() {
  if (size_ > 0) {
    buffer_ = writer_.WriteBlock(std::move(buffer_), size_);
    size_ = 0;
  }
}

// ---- Mode 2, first reading: the heights at which sibling pairs meet ----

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

class BreakAnalyzer::Nesting {
 public:
  explicit Nesting(std::size_t memory) : stack_(memory) {}

  void Other(const char*, const char*) {
    // Nothing can pair across another byte: everything open is closed off for good.
    if (clean_) return;
    stack_.clear();
    depth_ = 0;
    open_ = 0;
    children_ = 0;
    highestChild_ = 0;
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
        const std::uint64_t height = highestChild_ + 1;
        PopFrame();
        --count;
        AddChild(height);
      } else {
        // An LF that closes nothing: what lies before it can never meet what follows.
        stack_.clear();
        children_ = 0;
        return;
      }
    }
  }

  bool FoundDoubleBreak() const { return meetings_.HasLow(1); }

  BreakAnalysis Result() {
    if (!meetings_.Has(1)) return {false, 0, highest_};
    std::uint64_t height = 1;
    while (meetings_.Has(height + 1)) ++height;
    return {true, height, highest_};
  }

 private:
  static constexpr std::uint64_t kFrameMark = std::uint64_t{1} << 63;

  // The open pairs that already hold a closed pair ("frames"), outermost first, each with
  // the heights of its closed children that a later sibling can still meet: strictly
  // falling, each the highest since the one before it. On the stack a frame is two words,
  // kFrameMark | its open pairs above, and its highest child << 32 | its number of
  // children, followed by its children's heights. The innermost frame (or the top level)
  // keeps those three in members instead; its children are the top of the stack.
  void AddChild(std::uint64_t height) {
    if (height > highest_) highest_ = height;
    if (open_ > 0) {
      // The innermost open pair gets its first closed child: it becomes the innermost frame.
      --open_;
      stack_.push_back(kFrameMark | open_);
      stack_.push_back(std::min(highestChild_, kMaxHeight) << 32 | children_);
      ++depth_;
      open_ = 0;
      highestChild_ = height;
      children_ = 1;
      stack_.push_back(height);
      return;
    }
    while (children_ > 0 && stack_.back() < height) {
      stack_.pop();
      --children_;
    }
    if (children_ > 0 && stack_.back() == height) {
      meetings_.Add(height);
    } else {
      stack_.push_back(height);
      ++children_;
    }
    if (height > highestChild_) highestChild_ = height;
  }

  void PopFrame() {
    for (; children_ > 0; --children_) stack_.pop();
    const std::uint64_t counts = stack_.pop();
    open_ = stack_.pop() & ~kFrameMark;
    highestChild_ = counts >> 32;
    children_ = counts & 0xFFFFFFFF;
    --depth_;
  }

  // Heights past this are kept as this in a frame's word; a pair that high needs more than
  // 8 GiB of text.
  static constexpr std::uint64_t kMaxHeight = 0xFFFFFFFF;

  SpillStack<std::uint64_t> stack_;
  std::uint64_t depth_ = 0;         // frames on the stack
  std::uint64_t open_ = 0;          // open pairs above the innermost frame, holding none yet
  std::uint64_t children_ = 0;      // the innermost frame's children on the stack
  std::uint64_t highestChild_ = 0;  // the innermost frame's highest closed child
  std::uint64_t highest_ = 0;       // the highest pair of the whole text
  Meetings meetings_;
  bool clean_ = true;
};

BreakAnalyzer::BreakAnalyzer(RemovalMode mode, std::size_t nestingMemory) : mode_(mode) {
  RequireValidMode(mode);
  if (mode == RemovalMode::kRemoveBreaks) nesting_ = std::make_unique<Nesting>(nestingMemory);
}

BreakAnalyzer::~BreakAnalyzer() = default;

void BreakAnalyzer::Feed(std::string_view piece) {
  if (nesting_) {
    ForEachRun(piece.data(), piece.data() + piece.size(), *nesting_);
    return;
  }
  if (found_ || piece.empty()) return;
  // A double break may straddle the seam with the piece before.
  if (tailSize_ > 0) {
    char seam[6];
    std::memcpy(seam, tail_, tailSize_);
    const std::size_t head = std::min<std::size_t>(3, piece.size());
    std::memcpy(seam + tailSize_, piece.data(), head);
    if (std::string_view(seam, tailSize_ + head).find(kDoubleBreak) != std::string_view::npos) {
      found_ = true;
      return;
    }
  }
  if (piece.find(kDoubleBreak) != std::string_view::npos) {
    found_ = true;
    return;
  }
  if (piece.size() >= 3) {
    std::memcpy(tail_, piece.data() + piece.size() - 3, 3);
    tailSize_ = 3;
  } else {
    std::string joined(tail_, tailSize_);
    joined.append(piece);
    tailSize_ = std::min<std::size_t>(3, joined.size());
    std::memcpy(tail_, joined.data() + joined.size() - tailSize_, tailSize_);
  }
}

bool BreakAnalyzer::NeedsMore() const { return nesting_ != nullptr || !found_; }

bool BreakAnalyzer::FoundDoubleBreak() const {
  return nesting_ ? nesting_->FoundDoubleBreak() : found_;
}

BreakAnalysis BreakAnalyzer::Finish() {
  if (nesting_) return nesting_->Result();
  return {found_, found_ ? 1u : 0u, 0};
}

// ---- Mode 2, when every pair goes ----

// With every matched pair removed, a CR waits only to learn whether an LF will match it: an
// open CR is held as a count and written when its region ends unmatched.
class BreakRewriter::EveryPair {
 public:
  explicit EveryPair(OutputBuffer& out) : out_(out) {}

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
    // An LF that closes nothing stays.
    if (count > matched) out_.PutRepeated('\n', count - matched);
  }
  void Finish() { Other(nullptr, nullptr); }

 private:
  OutputBuffer& out_;
  std::uint64_t open_ = 0;
};

// ---- Mode 2, second reading: pairs of height at most P go ----

class BreakRewriter::Pairs {
 public:
  Pairs(std::uint64_t passes, OutputBuffer& out, std::size_t memory)
      : passes_(passes), out_(out), undecided_(memory) {}

  void Other(const char* p, const char* end) {
    KeepUndecided();
    kept_ = 0;
    out_.Put(p, static_cast<std::size_t>(end - p));
  }

  void Opens(std::uint64_t count) {
    if (!undecided_.empty() && undecided_.back().height == 0) {
      undecided_.back().count += count;
    } else {
      undecided_.push_back(Run{0, count});
    }
    undecidedCount_ += count;
  }

  void Closes(std::uint64_t count) {
    while (count > 0) {
      if (undecidedCount_ == 0) {
        // Each LF closes a kept pair or closes nothing: all of them stay.
        kept_ -= std::min(kept_, count);
        out_.PutRepeated('\n', count);
        return;
      }
      Run& top = undecided_.back();
      // Closing the run's pairs one after another: the i-th has height top.height + i and
      // hands it to the next.
      const std::uint64_t reach = passes_ - top.height;
      if (reach <= count && reach <= top.count) {
        // That close removes a pair of height P: every pair still open around it is higher
        // and stays.
        top.count -= reach;
        undecidedCount_ -= reach;
        count -= reach;
        if (top.count == 0) undecided_.pop();
        KeepUndecided();
        continue;
      }
      const std::uint64_t closed = std::min(count, top.count);
      const std::uint64_t height = top.height + closed;
      top.count -= closed;
      undecidedCount_ -= closed;
      count -= closed;
      if (top.count == 0) undecided_.pop();
      if (undecidedCount_ > 0) {
        Run& parent = undecided_.back();
        if (parent.height < height) {
          if (parent.count == 1) {
            parent.height = height;
          } else {
            --parent.count;
            undecided_.push_back(Run{height, 1});
          }
        }
      }
    }
  }

  void Finish() { KeepUndecided(); }

 private:
  // Open pairs whose fate is open: everything inside them so far is lower than P and has
  // been dropped, so their CRs are the only output held back. `height` is the highest pair
  // inside each; pairs with the same height are kept as one run.
  struct Run {
    std::uint64_t height;
    std::uint64_t count;
  };

  // The undecided CRs stay (they are higher than P, or never close): write them.
  void KeepUndecided() {
    if (undecidedCount_ == 0) return;
    out_.PutRepeated('\r', undecidedCount_);
    kept_ += undecidedCount_;
    undecidedCount_ = 0;
    undecided_.clear();
  }

  std::uint64_t passes_;
  OutputBuffer& out_;
  SpillStack<Run> undecided_;
  std::uint64_t undecidedCount_ = 0;
  std::uint64_t kept_ = 0;  // open pairs below the undecided ones, whose CRs were written
};

BreakRewriter::BreakRewriter(RemovalMode mode, BreakAnalysis analysis, OutputBuffer& out,
                             std::size_t nestingMemory)
    : mode_(mode), active_(analysis.hasDoubleBreak), out_(out) {
  RequireValidMode(mode);
  if (active_ && mode == RemovalMode::kRemoveBreaks) {
    // When no pair is higher than the passes, every pair goes: the simple way does.
    if (analysis.highestPair <= analysis.passes) {
      everyPair_ = std::make_unique<EveryPair>(out);
    } else {
      pairs_ =
          std::make_unique<Pairs>(std::max<std::uint64_t>(analysis.passes, 1), out, nestingMemory);
    }
  }
}

BreakRewriter::~BreakRewriter() = default;

void BreakRewriter::Feed(std::string_view piece) {
  const char* p = piece.data();
  const char* end = p + piece.size();
  if (p == end) return;
  if (!active_) {
    out_.Put(p, piece.size());
  } else if (everyPair_) {
    ForEachRun(p, end, *everyPair_);
  } else if (pairs_) {
    ForEachRun(p, end, *pairs_);
  } else if (mode_ == RemovalMode::kCollapseBreaks) {
    FeedCollapse(p, end);
  } else {
    FeedSpaces(p, end);
  }
}

void BreakRewriter::Finish() {
  if (everyPair_) {
    everyPair_->Finish();
  } else if (pairs_) {
    pairs_->Finish();
  } else if (pendingCr_) {
    out_.Put('\r');
    pendingCr_ = false;
  }
}

void BreakRewriter::FeedCollapse(const char* p, const char* end) {
  if (pendingCr_) {
    pendingCr_ = false;
    if (*p == '\n') {
      if (!afterBreak_) out_.Put("\r\n", 2);
      afterBreak_ = true;
      ++p;
    } else {
      out_.Put('\r');
      afterBreak_ = false;
    }
  }
  while (p < end) {
    const auto* cr =
        static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)));
    if (cr == nullptr) {
      out_.Put(p, static_cast<std::size_t>(end - p));
      afterBreak_ = false;
      return;
    }
    if (cr + 1 == end) {
      if (cr != p) {
        out_.Put(p, static_cast<std::size_t>(cr - p));
        afterBreak_ = false;
      }
      pendingCr_ = true;
      return;
    }
    if (cr[1] == '\n') {
      // A break right after another break of the run is dropped.
      if (cr != p || !afterBreak_) out_.Put(p, static_cast<std::size_t>(cr + 2 - p));
      afterBreak_ = true;
      p = cr + 2;
    } else {
      out_.Put(p, static_cast<std::size_t>(cr + 1 - p));
      afterBreak_ = false;
      p = cr + 1;
    }
  }
}

void BreakRewriter::FeedSpaces(const char* p, const char* end) {
  if (pendingCr_) {
    pendingCr_ = false;
    if (*p == '\n') {
      out_.Put(' ');
      ++p;
    } else {
      out_.Put('\r');
    }
  }
  while (p < end) {
    const auto* cr =
        static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)));
    if (cr == nullptr) {
      out_.Put(p, static_cast<std::size_t>(end - p));
      return;
    }
    if (cr + 1 == end) {
      out_.Put(p, static_cast<std::size_t>(cr - p));
      pendingCr_ = true;
      return;
    }
    if (cr[1] == '\n') {
      out_.PutEndingWith(p, static_cast<std::size_t>(cr + 1 - p), ' ');
      p = cr + 2;
    } else {
      out_.Put(p, static_cast<std::size_t>(cr + 1 - p));
      p = cr + 1;
    }
  }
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
