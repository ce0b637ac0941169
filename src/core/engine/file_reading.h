#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace kelvane {

// What a zero-length input reads as; it is processed and written like any other content.
inline constexpr std::string_view kEmptyFileText = "empty file";

// True when the last-modification time of path can be read; never fails.
bool PathExists(const std::filesystem::path& path) noexcept;

// The whole content of the file, byte for byte; empty text when the path does not exist,
// kEmptyFileText when the file is empty. Throws Failure when it cannot be opened or read.
std::string ReadWholeFile(const std::filesystem::path& path);

// The content ReadWholeFile gives, read in pieces as often as needed, so that a file of any
// size can be processed in bounded memory. Noticed changes to the file between readings
// make CheckUnchanged() fail.
class FileText {
 public:
  // Throws Failure when the path does not exist or cannot be opened.
  static FileText Open(const std::filesystem::path& path);

  std::size_t Read(char* buffer, std::size_t size);  // 0 at the end of the content
  void Rewind();
  void CheckUnchanged();
  platform::FileIdentity Identity() const { return state_.identity; }
  std::int64_t Length() const { return state_.size; }

 private:
  FileText(std::filesystem::path path, platform::FileState state)
      : path_(std::move(path)), state_(state) {}

  std::filesystem::path path_;
  platform::FileState state_;
  std::optional<platform::InputFile> file_;  // none when the content is kEmptyFileText
  std::size_t memoryOffset_ = 0;
  std::uint64_t passBytes_ = 0;
  std::optional<std::uint64_t> completedPassBytes_;
  bool changed_ = false;
};

}  // namespace kelvane
