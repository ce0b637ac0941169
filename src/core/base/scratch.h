#pragma once

// Where a rewriting keeps what passes its memory bound (mode 2's deepest nestings, a long run
// of held bytes): a file in the system's folder for temporary files on a desktop, memory in
// a web page. Declared here, below every layer that needs it; each platform defines
// OpenScratch.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace kelvane {

class Scratch {
 public:
  virtual ~Scratch() = default;
  virtual void Write(const char* data, std::size_t size) = 0;
  virtual void Rewind() = 0;
  virtual std::size_t Read(char* buffer, std::size_t size) = 0;
  // At a given place, without moving the position Read and Write use.
  virtual void WriteAt(std::uint64_t offset, const char* data, std::size_t size) = 0;
  virtual void ReadAt(std::uint64_t offset, char* buffer, std::size_t size) = 0;
};

// Throws Failure, saying where, when none can be made.
std::unique_ptr<Scratch> OpenScratch();

}  // namespace kelvane
