#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "shell/error_trap.h"

namespace kelvane::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);
// The names in a folder, sorted.
std::vector<std::string> Names(const std::filesystem::path& folder);

// Records every error box instead of showing it.
class RecordingReporter : public ErrorReporter {
 public:
  void ShowErrorBox(const std::string& message) override { messages.push_back(message); }
  // The line number each box reports, in order.
  std::vector<int> Lines() const;
  std::vector<std::string> messages;
};

}  // namespace kelvane::test
