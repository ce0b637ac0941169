/*
 * Sends generated text through an OutputBuffer and a PipelinedWriter, both built with 64, into a
 * target that keeps the bytes in memory. One test compares what arrived with what was sent; the
 * other has the target refuse a write and expects the Failure to come out in the calling code. The
 * target is declared before the writer built on it, so it is destroyed after it.
 */
#include "engine/pipelined_writer.h"

#include <string>

#include <gtest/gtest.h>

#include "base/error_trap.h"

namespace kelvane {
namespace {

// Fails every write once `limit` bytes have been written.
class LimitedWriter : public ByteWriter {
 public:
  explicit LimitedWriter(std::size_t limit) : limit_(limit) {}
  void WriteBytes(const char* data, std::size_t size) override {
    // Checked before the append, so a refused write adds nothing: with a limit of 1000, 960 bytes
    // held plus 64 more throws.
    if (written.size() + size > limit_) throw Failure("No space left on device");
    written.append(data, size);
  }
  std::string written;

 private:
  std::size_t limit_;
};

std::string Numbers(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += std::to_string(i) + (i % 7 ? " " : "\r\n");
  return text;
}

TEST(PipelinedWriter, WritesEverythingInOrder) {
  const std::string text = Numbers(50000);
  LimitedWriter target(text.size());
  {
    PipelinedWriter writer(target, 64);
    OutputBuffer buffer(writer, 64);
    // Pieces that do not divide the block size, and some larger than a block.
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t n = std::min<std::size_t>(at % 5 ? 37 : 150, text.size() - at);
      buffer.Put(text.data() + at, n);
      at += n;
    }
    buffer.Flush();
    writer.Finish();
  }
  EXPECT_EQ(target.written, text);
}

TEST(PipelinedWriter, AFailedWriteReachesTheProducerWithoutHanging) {
  const std::string text = Numbers(20000);
  LimitedWriter target(1000);
  PipelinedWriter writer(target, 64);
  OutputBuffer buffer(writer, 64);
  EXPECT_THROW(
      {
        for (char c : text) buffer.Put(c);
        buffer.Flush();
        writer.Finish();
      },
      Failure);
  EXPECT_LE(target.written.size(), 1000u);
}

}  // namespace
}  // namespace kelvane
