#pragma once

// Where a rewriting keeps what passes its memory bound (mode 2's deepest nestings, a long run
// of held bytes): a file in the system's folder for temporary files on a desktop, memory in
// a web page. A rewriting is handed its ScratchStore by whoever drives it (a port): the
// platform's files (platform::ScratchFiles), or memory (MemoryScratch, in rewrite/).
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

// Where scratch storage comes from.
class ScratchStore {
 public:
  virtual ~ScratchStore() = default;
  // Throws Failure, saying where, when none can be made.
  virtual std::unique_ptr<Scratch> Open() = 0;
};

// Scratch storage in memory: as much as the process may hold (a web page's, a test's).
ScratchStore& MemoryScratch();

// How much a reading may hold in memory, and where it keeps the rest.
struct Spill {
  Spill(std::size_t bound, ScratchStore& where = MemoryScratch()) : memory(bound), store(&where) {}
  std::size_t memory;
  ScratchStore* store;
};

}  // namespace kelvane
