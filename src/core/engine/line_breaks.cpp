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

std::uint32_t Saturated(std::uint64_t value) {
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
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

class BreakAnalyzer::Nesting {
 public:
  void Other(const char*, const char*) {
    // Nothing can pair across another byte: everything open is closed off for good.
    if (clean_) return;
    frames_.resize(1);
    frames_[0] = Frame{};
    heights_.clear();
    clean_ = true;
  }

  void Opens(std::uint64_t count) {
    frames_.back().openAbove += count;
    clean_ = false;
  }

  void Closes(std::uint64_t count) {
    clean_ = false;
    while (count > 0) {
      Frame& top = frames_.back();
      if (top.openAbove > 0) {
        // Closing j open pairs that hold no closed pair yet: a chain, each inside the next,
        // the outermost of height j.
        const std::uint64_t j = std::min(count, top.openAbove);
        top.openAbove -= j;
        count -= j;
        AddChild(Saturated(j));
      } else if (frames_.size() > 1) {
        const std::uint32_t height = Saturated(std::uint64_t{heights_[top.heightsBegin]} + 1);
        heights_.resize(top.heightsBegin);
        frames_.pop_back();
        --count;
        AddChild(height);
      } else {
        // An LF that closes nothing: what lies before it can never meet what follows.
        heights_.clear();
        return;
      }
    }
  }

  BreakAnalysis Result() const {
    if (meetings_.size() < 2 || !meetings_[1]) return {};
    std::size_t height = 1;
    while (height < meetings_.size() && meetings_[height]) ++height;
    return {true, height - 1};
  }

 private:
  // An open pair that already holds at least one closed pair, followed by `openAbove` open
  // pairs nested in it that hold none yet (kept as a count, so deep nesting is cheap).
  // frames_[0] stands for the top level, which never closes.
  struct Frame {
    std::size_t heightsBegin = 0;
    std::uint64_t openAbove = 0;
  };

  void AddChild(std::uint32_t height) {
    Frame& top = frames_.back();
    if (top.openAbove > 0) {
      --top.openAbove;
      frames_.push_back(Frame{heights_.size(), 0});
      heights_.push_back(height);
      return;
    }
    // The frame's closed children that a later sibling can still meet: strictly falling
    // heights, each the highest since the one before it.
    while (heights_.size() > top.heightsBegin && heights_.back() < height) heights_.pop_back();
    if (heights_.size() > top.heightsBegin && heights_.back() == height) {
      if (meetings_.size() <= height) meetings_.resize(std::size_t{height} + 1);
      meetings_[height] = true;
    } else {
      heights_.push_back(height);
    }
  }

  std::vector<Frame> frames_ = std::vector<Frame>(1);
  std::vector<std::uint32_t> heights_;
  std::vector<bool> meetings_;  // meetings_[h]: two siblings of height h meet
  bool clean_ = true;
};

BreakAnalyzer::BreakAnalyzer(RemovalMode mode) : mode_(mode) {
  RequireValidMode(mode);
  if (mode == RemovalMode::kRemoveBreaks) nesting_ = std::make_unique<Nesting>();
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

BreakAnalysis BreakAnalyzer::Finish() {
  if (nesting_) return nesting_->Result();
  return {found_, found_ ? 1u : 0u};
}

// ---- Mode 2, second reading: pairs of height at most P go ----

class BreakRewriter::Pairs {
 public:
  Pairs(std::uint64_t passes, OutputBuffer& out) : passes_(passes), out_(out) {}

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
        if (top.count == 0) undecided_.pop_back();
        KeepUndecided();
        continue;
      }
      const std::uint64_t closed = std::min(count, top.count);
      const std::uint64_t height = top.height + closed;
      top.count -= closed;
      undecidedCount_ -= closed;
      count -= closed;
      if (top.count == 0) undecided_.pop_back();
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
  std::vector<Run> undecided_;
  std::uint64_t undecidedCount_ = 0;
  std::uint64_t kept_ = 0;  // open pairs below the undecided ones, whose CRs were written
};

BreakRewriter::BreakRewriter(RemovalMode mode, BreakAnalysis analysis, OutputBuffer& out)
    : mode_(mode), active_(analysis.hasDoubleBreak), out_(out) {
  RequireValidMode(mode);
  if (active_ && mode == RemovalMode::kRemoveBreaks) {
    pairs_ = std::make_unique<Pairs>(std::max<std::uint64_t>(analysis.passes, 1), out);
  }
}

BreakRewriter::~BreakRewriter() = default;

void BreakRewriter::Feed(std::string_view piece) {
  const char* p = piece.data();
  const char* end = p + piece.size();
  if (p == end) return;
  if (!active_) {
    out_.Put(p, piece.size());
  } else if (pairs_) {
    ForEachRun(p, end, *pairs_);
  } else if (mode_ == RemovalMode::kCollapseBreaks) {
    FeedCollapse(p, end);
  } else {
    FeedSpaces(p, end);
  }
}

void BreakRewriter::Finish() {
  if (pairs_) {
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
