/*
 * Hands full blocks to another writer on a background thread, so the caller can fill one while
 * earlier ones are written. One mutex guards the queue, the free blocks and the failure, and one
 * condition variable signals both sides. An exception from the target ends the thread and is
 * rethrown in a waiting or later call. Finish must come before destruction, which drops blocks
 * still queued.
 */
#include "engine/pipelined_writer.h"

namespace kelvane {

PipelinedWriter::PipelinedWriter(ByteWriter& target, std::size_t blockSize)
    : target_(target), blockSize_(blockSize), thread_([this] { Run(); }) {}

PipelinedWriter::~PipelinedWriter() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void PipelinedWriter::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (stop_) return;
    Pending next = std::move(queue_.front());
    queue_.pop_front();
    writing_ = true;
    // Unlocked, so WriteBlock can queue more meanwhile; writing_ tells waiters that an empty queue
    // is not yet written out.
    lock.unlock();
    std::exception_ptr failure;
    try {
      target_.WriteBytes(next.block.get(), next.size);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    writing_ = false;
    free_.push_back(std::move(next.block));
    if (failure) {
      failure_ = failure;
      queue_.clear();
      changed_.notify_all();
      return;
    }
    changed_.notify_all();
  }
}

void PipelinedWriter::ThrowIfFailed() {
  if (failure_) std::rethrow_exception(failure_);
}

void PipelinedWriter::WaitUntilWritten(std::unique_lock<std::mutex>& lock) {
  changed_.wait(lock, [this] { return failure_ || (queue_.empty() && !writing_); });
  ThrowIfFailed();
}

void PipelinedWriter::WriteBytes(const char* data, std::size_t size) {
  std::unique_lock lock(mutex_);
  // Draining the queue first keeps the bytes in order and the target out of two threads at once.
  WaitUntilWritten(lock);
  lock.unlock();
  target_.WriteBytes(data, size);
}

std::unique_ptr<char[]> PipelinedWriter::WriteBlock(std::unique_ptr<char[]> block,
                                                    std::size_t size) {
  std::unique_lock lock(mutex_);
  ThrowIfFailed();
  queue_.push_back(Pending{std::move(block), size});
  changed_.notify_all();
  // Once kBlocks are allocated here, the caller waits for a written block instead, which bounds
  // memory.
  if (free_.empty() && allocated_ < kBlocks) {
    ++allocated_;
    lock.unlock();
    return std::make_unique_for_overwrite<char[]>(blockSize_);
  }
  changed_.wait(lock, [this] { return failure_ || !free_.empty(); });
  ThrowIfFailed();
  std::unique_ptr<char[]> next = std::move(free_.back());
  free_.pop_back();
  return next;
}

void PipelinedWriter::Finish() {
  std::unique_lock lock(mutex_);
  WaitUntilWritten(lock);
}

}  // namespace kelvane
