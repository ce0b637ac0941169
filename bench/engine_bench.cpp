// In-process throughput of the line-break engine: both readings of a text held in memory,
// the output copied into a buffer as it would be handed to the file.
#include <cstring>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "engine/line_breaks.h"
#include "texts.h"

namespace {

using kelvane::BreakAnalyzer;
using kelvane::BreakRewriter;
using kelvane::OutputBuffer;
using kelvane::RemovalMode;

class SinkWriter : public kelvane::ByteWriter {
 public:
  explicit SinkWriter(std::size_t capacity)
      : data_(std::make_unique_for_overwrite<char[]>(capacity)) {}
  void WriteBytes(const char* data, std::size_t size) override {
    std::memcpy(data_.get() + size_, data, size);
    size_ += size;
  }
  void Reset() { size_ = 0; }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
};

const std::string& Text(int kind) {
  static const std::string typical = kelvane::bench::TypicalText(std::size_t{64} << 20);
  static const std::string nested = kelvane::bench::NestedText(std::size_t{64} << 20);
  static const std::string dense = kelvane::bench::DenseText(std::size_t{16} << 20);
  return kind == 0 ? typical : kind == 1 ? nested : dense;
}

void Rewrite(benchmark::State& state) {
  const std::string& text = Text(static_cast<int>(state.range(0)));
  const auto mode = static_cast<RemovalMode>(state.range(1));
  constexpr std::size_t kPiece = std::size_t{1} << 18;  // as the file is read
  SinkWriter sink(text.size() + 16);
  for (auto _ : state) {
    sink.Reset();
    BreakAnalyzer analyzer(mode);
    for (std::size_t at = 0; at < text.size() && analyzer.NeedsMore(); at += kPiece) {
      analyzer.Feed(std::string_view(text).substr(at, kPiece));
    }
    OutputBuffer buffer(sink);
    BreakRewriter rewriter(mode, analyzer.Finish(), buffer);
    for (std::size_t at = 0; at < text.size(); at += kPiece) {
      rewriter.Feed(std::string_view(text).substr(at, kPiece));
    }
    rewriter.Finish();
    buffer.Flush();
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.SetLabel((state.range(0) == 0   ? "typical"
                  : state.range(0) == 1 ? "nested"
                                        : "dense") +
                 std::string(" mode ") + std::to_string(state.range(1)));
}

BENCHMARK(Rewrite)
    ->ArgNames({"text", "mode"})
    ->Args({0, 1})
    ->Args({0, 2})
    ->Args({0, 3})
    ->Args({1, 2})
    ->Args({2, 2})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
