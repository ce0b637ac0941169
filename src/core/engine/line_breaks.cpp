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
#include "engine/number_stack.h"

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

// Puts [p, the first CR, or CR or LF with alsoLf) into out and returns where it stopped
// (end when there is none). Most of a text is copied here: bytes go to the output in the same
// walk that looks for the breaks, not in a search and then a copy.
template <bool alsoLf>
const char* PutUntilBreak(const char* p, const char* end, OutputBuffer& out) {
  if (!out.WritesBytes()) {
    const char* stop =
        alsoLf ? FindCrOrLf(p, end)
               : static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)));
    if (stop == nullptr) stop = end;
    out.Put(p, static_cast<std::size_t>(stop - p));
    return stop;
  }
  while (p < end) {
    std::size_t size = static_cast<std::size_t>(end - p);
    char* const room = out.Room(size);
    char* o = room;
    const char* const stop = p + size;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (stop - p >= 16) {
      // The whole block is stored, then only the bytes before the break are taken.
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), block);
      __m128i hits = _mm_cmpeq_epi8(block, cr);
      if (alsoLf) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, lf));
      const int mask = _mm_movemask_epi8(hits);
      if (mask != 0) {
        const int at = __builtin_ctz(static_cast<unsigned>(mask));
        out.Added(static_cast<std::size_t>(o + at - room));
        return p + at;
      }
      p += 16;
      o += 16;
    }
#endif
    while (p < stop && *p != '\r' && (!alsoLf || *p != '\n')) *o++ = *p++;
    out.Added(static_cast<std::size_t>(o - room));
    if (p < stop) return p;
  }
  return p;
}

// Where the first CR LF CR LF that lies whole in [p, end) begins, or nullptr.
const char* FindDoubleBreak(const char* p, const char* end) {
  if (end - p < 4) return nullptr;
  const char* const last = end - 4;  // the last place one can begin
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const auto at = [](const char* q) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
  };
  while (last - p >= 15) {
    const __m128i first = _mm_and_si128(_mm_cmpeq_epi8(at(p), cr), _mm_cmpeq_epi8(at(p + 1), lf));
    const __m128i second =
        _mm_and_si128(_mm_cmpeq_epi8(at(p + 2), cr), _mm_cmpeq_epi8(at(p + 3), lf));
    const int mask = _mm_movemask_epi8(_mm_and_si128(first, second));
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  for (; p <= last; ++p) {
    if (p[0] == '\r' && p[1] == '\n' && p[2] == '\r' && p[3] == '\n') return p;
  }
  return nullptr;
}

// Where the run of equal bytes that begins at p ends.
const char* RunEnd(const char* p, const char* end) {
  const char c = *p;
  // Most runs are a single byte: a CR LF line break.
  if (p + 1 == end || p[1] != c) return p + 1;
#if defined(__SSE2__)
  // A mask of the bytes equal to the first: the run ends at the first that is not.
  const __m128i same = _mm_set1_epi8(c);
  while (end - p >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, same)));
    if (mask != 0xFFFF) return p + __builtin_ctz(~mask);
    p += 16;
  }
#endif
  while (p < end && *p == c) ++p;
  return p;
}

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

}  // namespace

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

void OutputBuffer::PutBytes(const char* data, std::size_t size) {
  while (size > 0) {
    if (size_ == capacity_) Flush();
    const std::size_t n = std::min(size, capacity_ - size_);
    std::memcpy(buffer_.get() + size_, data, n);
    size_ += n;
    data += n;
    size -= n;
  }
}

void OutputBuffer::PutUnit(char c) {
  const char unit[2] = {units_.bigEndian ? '\0' : c, units_.bigEndian ? c : '\0'};
  PutBytes(unit, 2);
}

void OutputBuffer::PutUnits(const char* data, std::size_t size) {
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(units_.shadow);
  if (at >= begin && at - begin < units_.units) {
    // Units of the text: the bytes they came as.
    const std::size_t from = 2 * (at - begin);
    const std::size_t to = std::min(2 * (at - begin + size), units_.rawSize);
    PutBytes(units_.raw + from, to - from);
    return;
  }
  for (std::size_t i = 0; i < size; ++i) PutUnit(data[i]);
}

void OutputBuffer::PutRepeated(char c, std::uint64_t count) {
  if (units_.shadow != nullptr) {
    for (; count > 0; --count) PutUnit(c);
    return;
  }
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
  explicit Nesting(std::size_t memory) : stack_(memory) { stack_.Push(kTopLevel); }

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

  bool FoundDoubleBreak() const { return meetings_.HasLow(1); }

  // Nothing is open or held since the last other byte (or the start).
  bool Clean() const { return clean_; }
  // A lone CR LF between other bytes while clean: a pair of height 1 that meets nothing,
  // and the other byte after it closes everything off again.
  void LonePair() {
    if (highest_ == 0) highest_ = 1;
  }

  BreakAnalysis Result() {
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

// ---- Line breaks of any kind ----

namespace {

// Walks a text as spans of other bytes and line breaks of any kind, read left to right: CR
// LF is one break, a CR or an LF alone is one too. Each break is reported with its bytes
// and its number in its run of consecutive breaks. A CR at the end of a piece waits for the
// next one, to see whether an LF follows.
class AnyBreakWalker {
 public:
  template <class Handler>
  void Walk(const char* p, const char* end, Handler& handler) {
    while (p < end) {
      const char c = *p;
      if (c != '\r' && c != '\n') {
        EndRun(handler);
        const char* stop = FindCrOrLf(p + 1, end);
        handler.Other(p, stop);
        p = stop;
        continue;
      }
      if (c == '\r') {
        if (pendingCr_) handler.Break("\r", 1, ++inRun_);  // the CR before was alone
        pendingCr_ = true;
      } else if (pendingCr_) {
        pendingCr_ = false;
        handler.Break("\r\n", 2, ++inRun_);
      } else {
        handler.Break("\n", 1, ++inRun_);
      }
      ++p;
    }
  }

  template <class Handler>
  void EndRun(Handler& handler) {
    if (pendingCr_) {
      pendingCr_ = false;
      handler.Break("\r", 1, ++inRun_);
    }
    inRun_ = 0;
  }

  // A CR waiting for the next byte is a break whatever follows: after another break of the
  // run, the two are in a row already.
  bool SecondBreakWaiting() const { return pendingCr_ && inRun_ >= 1; }

 private:
  bool pendingCr_ = false;
  std::uint64_t inRun_ = 0;
};

}  // namespace

class BreakAnalyzer::AnyBreaks {
 public:
  void Feed(const char* p, const char* end) { walker_.Walk(p, end, *this); }
  void Finish() { walker_.EndRun(*this); }

  void Other(const char*, const char*) {}
  void Break(const char*, std::size_t, std::uint64_t number) {
    ++breaks_;
    if (number == 1) {
      ++runs_;
    } else {
      found_ = true;  // two breaks in a row
    }
  }

  bool found() const { return found_ || walker_.SecondBreakWaiting(); }
  std::uint64_t breaks() const { return breaks_; }
  std::uint64_t runs() const { return runs_; }

 private:
  AnyBreakWalker walker_;
  bool found_ = false;
  std::uint64_t breaks_ = 0;
  std::uint64_t runs_ = 0;
};

namespace {

// The loop's readings know the loop's modes only.
void RequireLoopMode(RemovalMode mode) {
  RequireValidMode(mode);
  if (!IsLoopMode(mode)) {
    throw Failure("The mode " + std::string(Describe(mode).cliWord) +
                  " rewrites lines, not the removal loop's line breaks");
  }
}

}  // namespace

BreakAnalyzer::BreakAnalyzer(RemovalMode mode, std::size_t nestingMemory, LineBreaks breaks)
    : mode_(mode) {
  RequireLoopMode(mode);
  if (breaks == LineBreaks::kAny) {
    any_ = std::make_unique<AnyBreaks>();
  } else if (mode == RemovalMode::kRemoveBreaks) {
    nesting_ = std::make_unique<Nesting>(nestingMemory);
  }
}

BreakAnalyzer::~BreakAnalyzer() = default;

void BreakAnalyzer::Feed(std::string_view piece) {
  if (any_) {
    any_->Feed(piece.data(), piece.data() + piece.size());
    return;
  }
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

bool BreakAnalyzer::NeedsMore() const {
  if (any_) return true;  // its counts want the whole text
  return nesting_ != nullptr || !found_;
}

bool BreakAnalyzer::FoundDoubleBreak() const {
  if (any_) return any_->found();
  return nesting_ ? nesting_->FoundDoubleBreak() : found_;
}

bool BreakAnalyzer::GuessHolds() { return !nesting_ || nesting_->Result().EveryPairGoes(); }

std::uint64_t BreakAnalyzer::AnyBreakCount() const { return any_ ? any_->breaks() : 0; }

std::uint64_t BreakAnalyzer::AnyBreakRuns() const { return any_ ? any_->runs() : 0; }

BreakAnalysis BreakAnalyzer::Finish() {
  if (any_) {
    any_->Finish();
    return {any_->found(), any_->found() ? 1u : 0u, 0};
  }
  if (nesting_) return nesting_->Result();
  return {found_, found_ ? 1u : 0u, 0};
}

// ---- The rewritings of the modes ----

class BreakRewriter::Rewriting {
 public:
  virtual ~Rewriting() = default;
  virtual void Feed(const char* p, const char* end) = 0;
  virtual void Finish() = 0;
  std::uint64_t changed() const { return changed_; }

 protected:
  std::uint64_t changed_ = 0;  // line breaks removed or replaced
};

// Mode 1: a break right after another break of its run is dropped.
class BreakRewriter::Collapse final : public Rewriting {
 public:
  explicit Collapse(OutputBuffer& out) : out_(out) {}

  void Feed(const char* p, const char* end) override {
    if (pendingCr_) {
      pendingCr_ = false;
      if (*p == '\n') {
        if (afterBreak_) {
          ++changed_;
        } else {
          out_.Put("\r\n", 2);
        }
        afterBreak_ = true;
        ++p;
      } else {
        out_.Put('\r');
        afterBreak_ = false;
      }
    }
    while (p < end) {
      // Only a break right after a break changes anything: what comes before the next
      // double break goes out whole, unless a break after the last one output starts here.
      if (!afterBreak_ || p[0] != '\r' || (end - p >= 2 && p[1] != '\n')) {
        p = PutUntilDoubleBreak(p, end);
        if (p == end) return;
      }
      const char* cr = PutUntilBreak<false>(p, end, out_);
      if (cr != p) afterBreak_ = false;
      if (cr == end) return;
      if (cr + 1 == end) {
        pendingCr_ = true;
        return;
      }
      if (cr[1] == '\n') {
        if (afterBreak_) {
          ++changed_;
        } else {
          out_.Put("\r\n", 2);
        }
        afterBreak_ = true;
        p = cr + 2;
      } else {
        out_.Put('\r');
        afterBreak_ = false;
        p = cr + 1;
      }
    }
  }

  void Finish() override {
    if (pendingCr_) out_.Put('\r');
    pendingCr_ = false;
  }

 private:
  // Puts the bytes from p up to the second break of the next double break, or up to the
  // last few bytes (which may begin one that the next piece ends) but not between a CR and
  // its LF; returns where it stopped. Nothing before that changes.
  const char* PutUntilDoubleBreak(const char* p, const char* end) {
    const char* twice = FindDoubleBreak(p, end);
    const char* stop = twice != nullptr ? twice + 2 : std::max(p, end - 3);
    if (twice == nullptr && stop > p && stop[-1] == '\r') --stop;
    if (stop == p) return p;
    out_.Put(p, static_cast<std::size_t>(stop - p));
    afterBreak_ = stop - p >= 2 && stop[-2] == '\r' && stop[-1] == '\n';
    return stop;
  }

  OutputBuffer& out_;
  bool pendingCr_ = false;   // a CR ended the last piece; the next byte decides its fate
  bool afterBreak_ = false;  // the last output was a line break of a run
};

// Mode 3: every break becomes one space.
class BreakRewriter::Spaces final : public Rewriting {
 public:
  explicit Spaces(OutputBuffer& out) : out_(out) {}

  void Feed(const char* p, const char* end) override {
    if (pendingCr_) {
      pendingCr_ = false;
      if (*p == '\n') {
        out_.Put(' ');
        ++changed_;
        ++p;
      } else {
        out_.Put('\r');
      }
    }
    while (p < end) {
      const char* cr = PutUntilBreak<false>(p, end, out_);
      if (cr == end) return;
      if (cr + 1 == end) {
        pendingCr_ = true;
        return;
      }
      if (cr[1] == '\n') {
        out_.Put(' ');
        ++changed_;
        p = cr + 2;
      } else {
        out_.Put('\r');
        p = cr + 1;
      }
    }
  }

  void Finish() override {
    if (pendingCr_) out_.Put('\r');
    pendingCr_ = false;
  }

 private:
  OutputBuffer& out_;
  bool pendingCr_ = false;  // a CR ended the last piece; the next byte decides its fate
};

// ---- Mode 2, when every pair goes ----

// With every matched pair removed, a CR waits only to learn whether an LF will match it: an
// open CR is held as a count and written when its region ends unmatched.
class BreakRewriter::EveryPair final : public Rewriting {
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

// ---- Mode 2, second reading: pairs of height at most P go ----

class BreakRewriter::Pairs final : public Rewriting {
 public:
  Pairs(std::uint64_t passes, OutputBuffer& out, std::size_t memory)
      : passes_(passes), out_(out), below_(memory) {}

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

// Any kind of break: mode 1 keeps the first break of each run, mode 2 drops every break,
// mode 3 writes a space for each.
class BreakRewriter::AnyBreaks final : public Rewriting {
 public:
  AnyBreaks(RemovalMode mode, OutputBuffer& out) : mode_(mode), out_(out) {}

  void Feed(const char* p, const char* end) override { walker_.Walk(p, end, *this); }
  void Finish() override { walker_.EndRun(*this); }

  void Other(const char* p, const char* end) { out_.Put(p, static_cast<std::size_t>(end - p)); }
  void Break(const char* bytes, std::size_t size, std::uint64_t number) {
    switch (mode_) {
      case RemovalMode::kCollapseBreaks:
        if (number == 1) {
          out_.Put(bytes, size);
        } else {
          ++changed_;
        }
        break;
      case RemovalMode::kRemoveBreaks:
        ++changed_;
        break;
      case RemovalMode::kBreaksToSpaces:
        out_.Put(' ');
        ++changed_;
        break;
      case RemovalMode::kUnwrap:
      case RemovalMode::kJoin:
        break;  // rewritten by engine/paragraphs, never here (the constructor refuses them)
    }
  }

 private:
  RemovalMode mode_;
  OutputBuffer& out_;
  AnyBreakWalker walker_;
};

BreakRewriter::BreakRewriter(RemovalMode mode, BreakAnalysis analysis, OutputBuffer& out,
                             std::size_t nestingMemory, LineBreaks breaks)
    : out_(out) {
  RequireLoopMode(mode);
  if (!analysis.hasDoubleBreak) return;  // written as it is
  if (breaks == LineBreaks::kAny) {
    rewriting_ = std::make_unique<AnyBreaks>(mode, out);
    return;
  }
  switch (mode) {
    case RemovalMode::kCollapseBreaks:
      rewriting_ = std::make_unique<Collapse>(out);
      break;
    case RemovalMode::kRemoveBreaks:
      // When no pair is higher than the passes, every pair goes: the simple way does.
      if (analysis.highestPair <= analysis.passes) {
        auto everyPair = std::make_unique<EveryPair>(out);
        everyPair_ = everyPair.get();
        rewriting_ = std::move(everyPair);
      } else {
        rewriting_ = std::make_unique<Pairs>(std::max<std::uint64_t>(analysis.passes, 1), out,
                                             nestingMemory);
      }
      break;
    case RemovalMode::kBreaksToSpaces:
      rewriting_ = std::make_unique<Spaces>(out);
      break;
    case RemovalMode::kUnwrap:
    case RemovalMode::kJoin:
      break;  // refused above
  }
}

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

namespace {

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
template <class Nesting, class EveryPair>
void FeedBothWays(Nesting& nesting, EveryPair& everyPair, const char* p, const char* end) {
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

void FeedTogether(BreakRewriter& rewriter, BreakAnalyzer& analyzer, std::string_view piece) {
  if (rewriter.everyPair_ && analyzer.nesting_ && !piece.empty()) {
    FeedBothWays(*analyzer.nesting_, *rewriter.everyPair_, piece.data(),
                 piece.data() + piece.size());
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
