#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace kelvane {

// What a zero-length input reads as; it is processed and written like any other content.
inline constexpr std::string_view kEmptyFileText = "empty file";

// True when the last-modification time of path can be read; never fails.
bool PathExists(const std::string& path) noexcept;

// The whole content of the file, byte for byte; empty text when the path does not exist,
// kEmptyFileText when the file is empty. Throws Failure when it cannot be opened or read.
std::string ReadWholeFile(const std::string& path);

// The content ReadWholeFile gives, read in pieces as often as needed, so that a file of any
// size can be processed in bounded memory. Noticed changes to the file between readings
// make CheckUnchanged() fail.
//
// A plain file is read in place. A pipe (a FIFO, /dev/stdin, <(command)) can be read only
// once: it is read to its end at Open(), kept in memory up to a bound and in a scratch file
// beyond. A file that stays empty gives kEmptyFileText. A folder, a device, a socket, and a
// file that reports no length but has content (as the system's files under /proc do) are
// refused.
class FileText {
 public:
  // Throws Failure when the path does not exist, cannot be opened, or names something
  // that is not read.
  static FileText Open(const std::string& path);
  // Standard input: a file is read in place, anything else (a pipe, a terminal) to its end.
  static FileText OpenStandardInput();

  std::size_t Read(char* buffer, std::size_t size);  // 0 at the end of the content
  void Rewind();
  // The whole content into out, as it is: a plain file is copied by the system.
  void CopyTo(platform::ReplacementFile& out);
  void CheckUnchanged();
  // The file as it was when opened: what an output replacing it must still find there.
  const platform::FileState& State() const { return state_; }
  platform::FileIdentity Identity() const { return state_.identity; }
  // The length of the content, kEmptyFileText's for an empty file.
  std::int64_t Length() const { return length_; }

 private:
  // A pipe's content up to this size stays in memory.
  static constexpr std::size_t kPipeMemory = std::size_t{8} << 20;

  FileText(std::string path, platform::FileState state)
      : path_(std::move(path)), state_(state), length_(state.size) {}
  void ReadPipe(platform::InputFile& pipe);
  static FileText FromOpenFile(platform::InputFile file, const std::string& path);

  std::string path_;
  platform::FileState state_;
  std::int64_t length_;
  std::optional<platform::InputFile> file_;     // a plain file, read in place
  std::string memory_;                          // kEmptyFileText, or a pipe's content
  std::optional<platform::ScratchFile> spool_;  // the rest of a pipe's content
  bool inPlace_ = false;
  std::size_t memoryOffset_ = 0;
  std::uint64_t passBytes_ = 0;
  std::optional<std::uint64_t> completedPassBytes_;
  bool changed_ = false;
};

}  // namespace kelvane
