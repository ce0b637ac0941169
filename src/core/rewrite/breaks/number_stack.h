#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "base/scratch.h"

namespace kelvane {

// A stack of whole numbers kept small: each takes one byte per seven bits of its value, so
// the small counts and heights of a deep CR/LF nesting take a byte or two. At most a fixed
// number of bytes stay in memory; the deeper part goes to a scratch file in large blocks and
// comes back a block at a time when the top drains. Only the top is ever touched.
//
// A number is stored most significant group first, the first byte marked by its top bit, so
// that it reads back from its last byte.
class NumberStack {
 public:
  // Memory is taken as the stack grows, up to memoryBytes.
  explicit NumberStack(Spill spill)
      : capacity_(std::max<std::size_t>(spill.memory, 4 * kLongest)),
        store_(spill.store),
        bytes_(std::min<std::size_t>(capacity_, 4096)) {}

  bool empty() const { return top_ == 0 && spilled_ == 0; }

  void Push(std::uint64_t value) {
    if (top_ + kLongest > bytes_.size()) Grow();
    if (value < 0x80) {
      bytes_[top_++] = static_cast<std::uint8_t>(value | 0x80);
      return;
    }
    std::uint8_t groups[kLongest];
    int n = 0;
    do {
      groups[n++] = static_cast<std::uint8_t>(value & 0x7F);
      value >>= 7;
    } while (value != 0);
    bytes_[top_++] = groups[--n] | 0x80;
    while (n > 0) bytes_[top_++] = groups[--n];
  }

  std::uint64_t Top() {
    EnsureLastInMemory();
    std::size_t at = top_;
    return Read(at);
  }

  std::uint64_t Pop() {
    EnsureLastInMemory();
    return Read(top_);
  }

  void Clear() {
    top_ = 0;
    spilled_ = 0;
  }

 private:
  static constexpr std::size_t kLongest = 10;  // bytes of the largest number

  // The last number may begin in the file: a block comes back first.
  void EnsureLastInMemory() {
    if (top_ < kLongest && spilled_ > 0) Restore();
  }

  // The number that ends at `at`, moving `at` to its start.
  std::uint64_t Read(std::size_t& at) {
    std::uint8_t byte = bytes_[--at];
    if (byte & 0x80) return byte & 0x7F;
    std::uint64_t value = byte;
    for (int shift = 7;; shift += 7) {
      byte = bytes_[--at];
      value |= std::uint64_t{byte & 0x7Fu} << shift;
      if (byte & 0x80) return value;
    }
  }

  std::size_t Block() const { return capacity_ / 2; }

  void Grow() {
    if (bytes_.size() < capacity_) {
      bytes_.resize(std::min(capacity_, 2 * bytes_.size()));
    } else {
      SpillBlock();
    }
  }

  void SpillBlock() {
    if (!file_) file_ = store_->Open();
    const std::size_t block = Block();
    file_->WriteAt(spilled_, reinterpret_cast<const char*>(bytes_.data()), block);
    std::memmove(bytes_.data(), bytes_.data() + block, top_ - block);
    top_ -= block;
    spilled_ += block;
  }

  // Brings the last spilled block back under what is in memory.
  void Restore() {
    const std::size_t block = Block();  // spills are whole blocks
    std::memmove(bytes_.data() + block, bytes_.data(), top_);
    spilled_ -= block;
    file_->ReadAt(spilled_, reinterpret_cast<char*>(bytes_.data()), block);
    top_ += block;
  }

  std::size_t capacity_;
  ScratchStore* store_;
  std::vector<std::uint8_t> bytes_;
  std::size_t top_ = 0;
  std::uint64_t spilled_ = 0;  // bytes in the file, under those in memory
  std::unique_ptr<Scratch> file_;
};

}  // namespace kelvane
