#include "engine/file_reading.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "base/error_trap.h"

namespace kelvane {

bool PathExists(const std::filesystem::path& path) noexcept {
  std::error_code error;
  if (path.empty()) return false;
  (void)std::filesystem::last_write_time(path, error);
  return !error;
}

std::string ReadWholeFile(const std::filesystem::path& path) {
  if (!PathExists(path)) return {};
  FileText text = FileText::Open(path);
  std::string content;
  if (text.Length() > 0) content.reserve(static_cast<std::size_t>(text.Length()));
  char buffer[1 << 16];
  while (const std::size_t n = text.Read(buffer, sizeof buffer)) content.append(buffer, n);
  return content;
}

FileText FileText::Open(const std::filesystem::path& path) {
  if (!PathExists(path)) throw Failure("File not found: \"" + path.string() + "\"");
  // The length decides before any open: an empty file, and anything else that reports no
  // length (a pipe, a device), reads as kEmptyFileText and is never opened.
  platform::FileState state = platform::StatPath(path);
  if (state.size <= 0) {
    state.size = 0;
    return FileText(path, state);
  }
  platform::InputFile file = platform::InputFile::Open(path);
  FileText text(path, file.State());
  text.file_.emplace(std::move(file));
  return text;
}

std::size_t FileText::Read(char* buffer, std::size_t size) {
  std::size_t n;
  if (file_) {
    n = file_->Read(buffer, size);
  } else {
    n = std::min(size, kEmptyFileText.size() - memoryOffset_);
    std::memcpy(buffer, kEmptyFileText.data() + memoryOffset_, n);
    memoryOffset_ += n;
  }
  passBytes_ += n;
  if (n == 0 && size > 0) {
    if (completedPassBytes_ && *completedPassBytes_ != passBytes_) changed_ = true;
    completedPassBytes_ = passBytes_;
  }
  return n;
}

void FileText::Rewind() {
  if (file_) file_->Rewind();
  memoryOffset_ = 0;
  passBytes_ = 0;
}

void FileText::CheckUnchanged() {
  if (file_) {
    const platform::FileState now = file_->State();
    if (now.size != state_.size || now.modifiedNs != state_.modifiedNs) changed_ = true;
  }
  if (changed_) {
    throw Failure("The file \"" + path_.string() +
                  "\" changed while it was being read; its output was not written.");
  }
}

}  // namespace kelvane
