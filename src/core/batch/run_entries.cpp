#include "batch/run_entries.h"

#include <filesystem>
#include <system_error>

#include "base/paths.h"
#include "platform/files.h"

namespace kelvane {

void RunEntries::Add(const std::string& path, int position) {
  if (!path.empty()) positions_.emplace(Key(path), position);
}

std::string RunEntries::Refusal(const std::string& entry, const std::string& output) {
  const std::string key = Key(output);
  const auto found = positions_.find(key);
  if (found == positions_.end() || key == Key(entry)) return {};
  return "The output \"" + DisplayText(output) + "\" would replace the file of entry " +
         std::to_string(found->second) +
         " of this run, so it was not written and that file is kept.";
}

std::string RunEntries::Key(const std::string& path) {
  const std::size_t last = path.rfind(kSeparator);
  const std::string folder = last == std::string::npos ? "." : path.substr(0, last + 1);
  auto found = folders_.find(folder);
  if (found == folders_.end()) {
    std::error_code error;
    std::filesystem::path resolved =
        std::filesystem::weakly_canonical(platform::PathOf(folder), error);
    if (error)
      resolved = std::filesystem::absolute(platform::PathOf(folder), error).lexically_normal();
    found = folders_.emplace(folder, platform::TextOf(resolved)).first;
  }
  return platform::CaseFolded(found->second + kSeparator + FileNameOf(path));
}

}  // namespace kelvane
