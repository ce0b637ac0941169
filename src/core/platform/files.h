#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace kelvane::platform {

// Which file a path led to, so that an output replacing its own input can be recognised.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct FileState {
  bool regular = false;
  bool directory = false;
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;
  FileIdentity identity;
};

// The state of what path names, following links; throws Failure when it cannot be read.
FileState StatPath(const std::filesystem::path& path);

// A file opened for reading from the start, in pieces.
class InputFile {
 public:
  // Throws Failure when the file cannot be opened.
  static InputFile Open(const std::filesystem::path& path);

  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  FileState State() const;
  // Fills buffer from the current position; 0 at the end. Throws Failure on a read error.
  std::size_t Read(char* buffer, std::size_t size);
  void Rewind();

 private:
  InputFile(int handle, std::filesystem::path path) : handle_(handle), path_(std::move(path)) {}
  int handle_ = -1;
  std::filesystem::path path_;
};

// The output file, written aside and put in place whole. Open() fails wherever creating or
// truncating the path would fail (missing folder, the path is a folder, an invalid name), but
// leaves an existing file untouched: the content goes to a temporary file beside it, which
// Commit() renames over the path. An output that is not committed is removed again, so a
// failure leaves nothing behind.
class ReplacementFile {
 public:
  static ReplacementFile Open(const std::filesystem::path& path);

  ReplacementFile(ReplacementFile&& other) noexcept;
  ReplacementFile& operator=(ReplacementFile&&) = delete;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile();

  // The file the output replaces (for a new output, the file briefly made to test the path).
  FileIdentity TargetIdentity() const { return targetIdentity_; }

  void Write(const char* data, std::size_t size);
  // Gives the output the replaced file's permissions (a new one those of a freshly created
  // file), flushes it to disk when asked, and renames it over the path.
  void Commit(bool flushToDisk);

 private:
  ReplacementFile() = default;
  void Abandon() noexcept;

  int handle_ = -1;
  std::filesystem::path targetPath_;
  std::filesystem::path temporaryPath_;
  FileIdentity targetIdentity_;
  unsigned permissions_ = 0;
  unsigned owner_ = 0;
  unsigned group_ = 0;
  bool done_ = false;
};

}  // namespace kelvane::platform
