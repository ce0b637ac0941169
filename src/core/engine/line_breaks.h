#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/modes.h"

namespace kelvane {

// Where produced bytes go.
class ByteWriter {
 public:
  virtual ~ByteWriter() = default;
  virtual void WriteBytes(const char* data, std::size_t size) = 0;
  // Takes a full block of an OutputBuffer and gives back a block of the same capacity to
  // fill next, so that a writer may write the block while the next one fills.
  virtual std::unique_ptr<char[]> WriteBlock(std::unique_ptr<char[]> block, std::size_t size) {
    WriteBytes(block.get(), size);
    return block;
  }
};

class StringWriter : public ByteWriter {
 public:
  explicit StringWriter(std::string& target) : target_(target) {}
  void WriteBytes(const char* data, std::size_t size) override { target_.append(data, size); }

 private:
  std::string& target_;
};

// Gathers the many small pieces of a rewrite and hands them on in large blocks.
class OutputBuffer {
 public:
  static constexpr std::size_t kDefaultCapacity = std::size_t{1} << 18;

  explicit OutputBuffer(ByteWriter& writer, std::size_t capacity = kDefaultCapacity);

  void Put(const char* data, std::size_t size) {
    if (units_.shadow != nullptr) return PutUnits(data, size);
    if (size <= capacity_ - size_) {
      std::char_traits<char>::copy(buffer_.get() + size_, data, size);
      size_ += size;
    } else {
      PutLarge(data, size);
    }
  }
  void Put(char c) {
    if (units_.shadow != nullptr) return PutUnit(c);
    if (size_ == capacity_) Flush();
    buffer_[size_++] = c;
  }
  void PutRepeated(char c, std::uint64_t count);
  void Flush();

  // Writing straight into the buffer, for a rewriting that copies and scans in one walk:
  // Room(wanted) gives space at the end of the buffer for up to wanted bytes (flushing first
  // when it would give less than wanted and less than a block of 4 KiB) and sets wanted to
  // how many it gives; Added(count) takes the first count of them. Only for bytes, not a
  // text of units (WritesBytes()).
  bool WritesBytes() const { return units_.shadow == nullptr; }
  char* Room(std::size_t& wanted) {
    std::size_t free = capacity_ - size_;
    if (free < wanted && free < 4096) {
      Flush();
      free = capacity_;
    }
    wanted = std::min(wanted, free);
    return buffer_.get() + size_;
  }
  void Added(std::size_t count) { size_ += count; }

  // A text of 16-bit units is rewritten as a "shadow" of one byte per unit (CR and LF as
  // themselves, every other unit as another byte). From here on, what is put from the
  // shadow piece is written as the units it stands for, taken from raw (rawSize bytes, a
  // last odd byte standing for itself), and every other byte as the unit of that value in
  // the given byte order.
  void MapUnits(const char* shadow, std::size_t units, const char* raw, std::size_t rawSize,
                bool bigEndian) {
    units_ = {shadow, units, raw, rawSize, bigEndian};
  }

 private:
  struct UnitMap {
    const char* shadow = nullptr;
    std::size_t units = 0;
    const char* raw = nullptr;
    std::size_t rawSize = 0;
    bool bigEndian = false;
  };

  void PutLarge(const char* data, std::size_t size);
  void PutBytes(const char* data, std::size_t size);
  void PutUnits(const char* data, std::size_t size);
  void PutUnit(char c);

  ByteWriter& writer_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  std::size_t size_ = 0;
  UnitMap units_;
};

// What a line break is: CR LF only (the window's rule), or also a lone CR and a lone LF.
enum class LineBreaks { kCrLf, kAny };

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
  class Nesting;
  class AnyBreaks;
  RemovalMode mode_;
  bool found_ = false;
  char tail_[3] = {};
  std::size_t tailSize_ = 0;
  std::unique_ptr<Nesting> nesting_;  // mode 2 only
  std::unique_ptr<AnyBreaks> any_;    // line breaks of any kind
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
  class Rewriting;

 private:
  friend void FeedTogether(BreakRewriter&, BreakAnalyzer&, std::string_view);
  class Collapse;
  class EveryPair;
  class Pairs;
  class Spaces;
  class AnyBreaks;

  OutputBuffer& out_;
  std::unique_ptr<Rewriting> rewriting_;  // none: the text is written as it is
  EveryPair* everyPair_ = nullptr;        // the rewriting, where mode 2 takes every pair
};

// The same piece to a rewriter and to an analyzer still at work, in one walk over it where
// both look at runs of CRs and LFs (mode 2 guessing while it analyses).
void FeedTogether(BreakRewriter& rewriter, BreakAnalyzer& analyzer, std::string_view piece);

// The whole rewrite of a text held in memory.
std::string RemoveLineBreaks(std::string_view text, RemovalMode mode);

}  // namespace kelvane
