#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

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

}  // namespace kelvane
