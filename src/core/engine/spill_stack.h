#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>
#include <vector>

#include "platform/files.h"

namespace kelvane {

// A stack that keeps at most a fixed number of bytes in memory: the deeper part goes to a
// scratch file in large blocks and comes back a block at a time when the top drains, so a
// stack as deep as the input is long runs in bounded memory. Only the top is ever touched.
template <class T>
class SpillStack {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  explicit SpillStack(std::size_t memoryBytes)
      : capacity_(std::max<std::size_t>(memoryBytes / sizeof(T), 64)) {}

  bool empty() const { return items_.empty() && spilled_ == 0; }
  std::uint64_t size() const { return spilled_ + items_.size(); }

  T& back() {
    if (items_.empty()) Restore();
    return items_.back();
  }
  void push_back(const T& item) {
    if (items_.size() == capacity_) Spill();
    items_.push_back(item);
  }
  T pop() {
    if (items_.empty()) Restore();
    const T item = items_.back();
    items_.pop_back();
    return item;
  }
  void clear() {
    items_.clear();
    spilled_ = 0;
  }

 private:
  // Half the memory: what goes out and what comes back at once.
  std::size_t Block() const { return capacity_ / 2; }

  void Spill() {
    if (!file_) file_.emplace(platform::ScratchFile::Create());
    const std::size_t block = Block();
    file_->WriteAt(spilled_ * sizeof(T), reinterpret_cast<const char*>(items_.data()),
                   block * sizeof(T));
    items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(block));
    spilled_ += block;
  }

  // Called with nothing in memory; spills are whole blocks, so one comes back whole.
  void Restore() {
    const std::size_t block = Block();
    spilled_ -= block;
    items_.resize(block);
    file_->ReadAt(spilled_ * sizeof(T), reinterpret_cast<char*>(items_.data()), block * sizeof(T));
  }

  std::size_t capacity_;
  std::vector<T> items_;
  std::uint64_t spilled_ = 0;  // items in the file, under those in memory
  std::optional<platform::ScratchFile> file_;
};

}  // namespace kelvane
