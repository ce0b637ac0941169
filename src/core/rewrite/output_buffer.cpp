/*
 * Collects small pieces in one block, handed to the writer when the next piece does not fit or on
 * Flush. With a unit map set, pieces become two-byte units instead, copied from the raw text if
 * they point into the shadow. Nothing is flushed on destruction, so the caller must end with
 * Flush.
 */
#include "rewrite/output_buffer.h"

#include <cstring>

namespace kelvane {

OutputBuffer::OutputBuffer(ByteWriter& writer, std::size_t capacity)
    : writer_(writer),
      buffer_(new char[capacity]),  // left unset: each byte is written before it is read
      capacity_(capacity) {}

void OutputBuffer::PutLarge(const char* data, std::size_t size) {
  // Bytes already held go first, or the output would be out of order.
  Flush();
  if (size > capacity_) {
    writer_.WriteBytes(data, size);
  } else {
    std::memcpy(buffer_.get(), data, size);
    size_ = size;
  }
}

void OutputBuffer::PutBytes(const char* data, std::size_t size) {
  while (size > 0) {
    if (size_ == capacity_) Flush();
    const std::size_t n = std::min(size, capacity_ - size_);
    std::memcpy(buffer_.get() + size_, data, n);
    size_ += n;
    data += n;
    size -= n;
  }
}

void OutputBuffer::PutUnit(char c) {
  const char unit[2] = {units_.bigEndian ? '\0' : c, units_.bigEndian ? c : '\0'};
  PutBytes(unit, 2);
}

void OutputBuffer::PutUnits(const char* data, std::size_t size) {
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(units_.shadow);
  if (at >= begin && at - begin < units_.units) {
    // Units of the text: the bytes they came as.
    const std::size_t from = 2 * (at - begin);
    // With 3 units from 5 raw bytes, the unit at index 2 would span bytes 4 to 6; the cut to 5
    // writes the odd last byte alone.
    const std::size_t to = std::min(2 * (at - begin + size), units_.rawSize);
    PutBytes(units_.raw + from, to - from);
    return;
  }
  for (std::size_t i = 0; i < size; ++i) PutUnit(data[i]);
}

void OutputBuffer::PutRepeated(char c, std::uint64_t count) {
  if (units_.shadow != nullptr) {
    for (; count > 0; --count) PutUnit(c);
    return;
  }
  while (count > 0) {
    if (size_ == capacity_) Flush();
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(count, capacity_ - size_));
    std::memset(buffer_.get() + size_, c, n);
    size_ += n;
    count -= n;
  }
}

void OutputBuffer::Flush() {
  if (size_ > 0) {
    // The writer may keep the block it takes, so filling goes on in the one it returns.
    buffer_ = writer_.WriteBlock(std::move(buffer_), size_);
    size_ = 0;
  }
}

}  // namespace kelvane
