// Scratch storage in memory: a web page has no files, and what a rewriting spills there goes
// to memory, which a page has as much of as its module may grow to.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/scratch.h"

namespace kelvane {
namespace {

class ScratchInMemory final : public Scratch {
 public:
  void Write(const char* data, std::size_t size) override {
    WriteAt(position_, data, size);
    position_ += size;
  }
  void Rewind() override { position_ = 0; }
  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t n = position_ < bytes_.size()
                              ? std::min(size, static_cast<std::size_t>(bytes_.size() - position_))
                              : 0;
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return n;
  }
  void WriteAt(std::uint64_t offset, const char* data, std::size_t size) override {
    const auto at = static_cast<std::size_t>(offset);
    if (bytes_.size() < at + size) bytes_.resize(at + size);
    std::memcpy(bytes_.data() + at, data, size);
  }
  void ReadAt(std::uint64_t offset, char* buffer, std::size_t size) override {
    std::memcpy(buffer, bytes_.data() + static_cast<std::size_t>(offset), size);
  }

 private:
  std::vector<char> bytes_;
  std::size_t position_ = 0;
};

class MemoryStore final : public ScratchStore {
 public:
  std::unique_ptr<Scratch> Open() override { return std::make_unique<ScratchInMemory>(); }
};

}  // namespace

ScratchStore& MemoryScratch() {
  static MemoryStore store;
  return store;
}

}  // namespace kelvane
