#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "rewrite/breaks/line_breaks.h"

namespace kelvane {

// Writes an OutputBuffer's blocks from a second thread, so that writing a large output
// overlaps with reading and rewriting the input. A failed write is thrown from the next
// call on the producing side; Finish() returns once everything has been written.
class PipelinedWriter : public ByteWriter {
 public:
  PipelinedWriter(ByteWriter& target, std::size_t blockSize);
  ~PipelinedWriter() override;
  PipelinedWriter(const PipelinedWriter&) = delete;
  PipelinedWriter& operator=(const PipelinedWriter&) = delete;

  void WriteBytes(const char* data, std::size_t size) override;
  std::unique_ptr<char[]> WriteBlock(std::unique_ptr<char[]> block, std::size_t size) override;
  void Finish();

 private:
  static constexpr std::size_t kBlocks = 4;
  struct Pending {
    std::unique_ptr<char[]> block;
    std::size_t size;
  };

  void Run();
  void WaitUntilWritten(std::unique_lock<std::mutex>& lock);
  void ThrowIfFailed();

  ByteWriter& target_;
  std::size_t blockSize_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Pending> queue_;
  std::vector<std::unique_ptr<char[]>> free_;
  std::size_t allocated_ = 0;
  bool writing_ = false;
  bool stop_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace kelvane
