// In-process throughput of the line-break engine, as files go through it: the first
// reading to the first double break, then the writing (mode 2 guessing that every pair
// goes and writing again when that was wrong), or the unchanged text handed on. The text
// is read from memory and the output copied into a buffer as it would be handed to the file.
#include <cstring>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "rewrite/session.h"
#include "texts.h"

namespace {

using kelvane::RemovalMode;

// Holds a reference, not a copy, so the string must outlive this object. Rewrite passes one that
// Text keeps in a static array.
class MemoryText {
 public:
  explicit MemoryText(const std::string& text) : text_(text) {}
  // Hands out the next bytes and moves on, returning 0 once the text is used up. A 64 MiB text
  // asked for in 256 KiB pieces gives 256 full pieces, then 0.
  std::size_t Read(char* buffer, std::size_t size) {
    const std::size_t n = std::min(size, text_.size() - at_);
    std::memcpy(buffer, text_.data() + at_, n);
    at_ += n;
    return n;
  }
  void Rewind() { at_ = 0; }
  std::int64_t Length() const { return static_cast<std::int64_t>(text_.size()); }
  const std::string& text() const { return text_; }

 private:
  const std::string& text_;
  std::size_t at_ = 0;
};

class SinkOutput : public kelvane::ByteWriter, public kelvane::RewriteOutput {
 public:
  explicit SinkOutput(std::size_t capacity)
      : data_(std::make_unique_for_overwrite<char[]>(capacity)) {}
  // Appends without checking the capacity: what is written after a Begin must fit the size given
  // to the constructor.
  void WriteBytes(const char* data, std::size_t size) override {
    std::memcpy(data_.get() + size_, data, size);
    size_ += size;
  }
  // Starting again from zero lets a second writing replace the first instead of following it.
  ByteWriter& Begin() override {
    size_ = 0;
    return *this;
  }
  void End() override {}
  // Copies the whole text wherever reading has stopped, so a text left as it is also pays for its
  // copy.
  void CopyUnchanged(MemoryText& text) {
    size_ = 0;
    WriteBytes(text.text().data(), text.text().size());
  }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
};

// The values index both kNames and the array in Text, so a new kind needs a place in each, in the
// same order.
enum Kind { kTypical, kUnchanged, kNested, kDense, kMix, kCrCrLf, kCrCrCrLf, kAlternating };

const char* Name(int kind) {
  static const char* const kNames[] = {"typical",   "LF only",  "towers",      "dense",
                                       "CR/LF mix", "CR CR LF", "CR CR CR LF", "alternating"};
  return kNames[kind];
}

// Each text is made at its first use and kept, so later calls return the same string without
// building it again.
const std::string& Text(int kind) {
  constexpr std::size_t kSize = std::size_t{64} << 20;
  static std::string texts[8];
  std::string& text = texts[kind];
  if (!text.empty()) return text;
  switch (kind) {
    case kTypical:
      text = kelvane::bench::TypicalText(kSize);
      break;
    case kUnchanged:
      text = kelvane::bench::TypicalText(kSize);
      // The length stays the same: each CR LF becomes two LFs.
      for (char& c : text) {
        if (c == '\r') c = '\n';
      }
      break;
    case kNested:
      text = kelvane::bench::NestedText(kSize);
      break;
    case kDense:
      text = kelvane::bench::DenseText(kSize);
      break;
    case kMix:
      text = kelvane::bench::MixText(kSize);
      break;
    case kCrCrLf:
      // 64 MiB is not a multiple of 3, so the last unit is cut to a single CR.
      text = kelvane::bench::RepeatedText(kSize, "\r\r\n");
      break;
    case kCrCrCrLf:
      text = kelvane::bench::RepeatedText(kSize, "\r\r\r\n");
      break;
    default:
      text = kelvane::bench::AlternatingText(kSize);
      break;
  }
  return text;
}

void Rewrite(benchmark::State& state) {
  const std::string& text = Text(static_cast<int>(state.range(0)));
  const auto mode = static_cast<RemovalMode>(state.range(1));
  constexpr std::size_t kPiece = std::size_t{1} << 18;  // as the file is read
  const auto piece = std::make_unique_for_overwrite<char[]>(kPiece);
  // Allocated once before the loop, so its cost stays out of the timing.
  SinkOutput sink(text.size() + 16);
  for (auto _ : state) {
    // Source and session are new in each iteration, since both carry state from the reading.
    MemoryText source(text);
    kelvane::RewriteSession session({mode}, sink, {.outputBlock = kPiece});
    kelvane::PulledText<MemoryText> pulled(session, source, piece.get(), kPiece);
    pulled.Finish();
    if (session.KeepsText()) sink.CopyUnchanged(source);
    // Keeps the compiler from dropping writes to the sink that nothing reads.
    benchmark::ClobberMemory();
  }
  // Counts the input once per iteration, so a second writing shows as a lower rate.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.SetLabel(std::string(Name(static_cast<int>(state.range(0)))) + " mode " +
                 std::to_string(state.range(1)));
}

BENCHMARK(Rewrite)
    ->ArgNames({"text", "mode"})
    ->Args({kTypical, 1})
    ->Args({kTypical, 2})
    ->Args({kTypical, 3})
    ->Args({kUnchanged, 2})
    ->Args({kNested, 2})
    ->Args({kDense, 2})
    ->Args({kMix, 2})
    ->Args({kCrCrLf, 2})
    ->Args({kCrCrCrLf, 2})
    ->Args({kAlternating, 2})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
