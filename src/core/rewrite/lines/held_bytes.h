#pragma once

// What a rewriting of lines holds back until a decision: bytes of any number (the white space
// around a break, the start of the next line), in memory up to a bound and in a scratch file
// beyond, and a character or a line break, without a string.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/scratch.h"

namespace kelvane::lines {

// Bytes held back until a decision, in memory up to a bound and in a scratch file beyond.
class HeldBytes {
 public:
  explicit HeldBytes(ScratchStore& store) : store_(&store) {}
  void Append(std::string_view bytes) {
    if (!spill_ && memory_.size() + bytes.size() <= kMemory) {
      memory_.append(bytes);
      return;
    }
    if (!spill_) spill_ = store_->Open();
    // Gathered, so that the scratch file is written in large pieces, not a byte at a time.
    outgoing_.append(bytes);
    spilled_ += bytes.size();
    if (outgoing_.size() >= kOutgoing) WriteOut();
  }
  bool empty() const { return memory_.empty() && spilled_ == 0; }
  std::uint64_t size() const { return memory_.size() + spilled_; }
  // on(chunk) for every byte held after the first skip, in order.
  template <class On>
  void Replay(On&& on, std::uint64_t skip = 0) {
    if (skip < memory_.size()) {
      on(std::string_view(memory_).substr(static_cast<std::size_t>(skip)));
      skip = 0;
    } else {
      skip -= memory_.size();
    }
    if (!spill_) return;
    WriteOut();
    spill_->Rewind();
    std::string chunk(std::size_t{1} << 16, '\0');
    for (std::uint64_t left = spilled_; left > 0;) {
      const std::size_t n = spill_->Read(
          chunk.data(), static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size())));
      if (n == 0) break;
      left -= n;
      std::string_view got(chunk.data(), n);
      if (skip >= n) {
        skip -= n;
        continue;
      }
      on(got.substr(static_cast<std::size_t>(skip)));
      skip = 0;
    }
  }
  void Clear() {
    memory_.clear();
    outgoing_.clear();
    spill_.reset();
    spilled_ = 0;
  }

 private:
  void WriteOut() {
    spill_->Write(outgoing_.data(), outgoing_.size());
    outgoing_.clear();
  }

  static constexpr std::size_t kMemory = std::size_t{1} << 20;
  static constexpr std::size_t kOutgoing = std::size_t{1} << 16;
  ScratchStore* store_;
  std::string memory_;
  std::string outgoing_;
  std::unique_ptr<Scratch> spill_;
  std::uint64_t spilled_ = 0;
};

// A character or a line break: four bytes at most, held without a string.
class SmallBytes {
 public:
  void Set(std::string_view bytes) {
    size_ = std::min(bytes.size(), sizeof data_);
    std::copy_n(bytes.data(), size_, data_);
  }
  void clear() { size_ = 0; }
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  char data_[4] = {};
  std::size_t size_ = 0;
};

}  // namespace kelvane::lines
