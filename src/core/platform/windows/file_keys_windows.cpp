// Which file a path reaches, told by the file's volume and number.
#include <memory>
#include <string>

#include "base/error_trap.h"
#include "platform/files.h"
#include "platform/windows/wide.h"

namespace kelvane::platform {

using windows::FolderOf;
using windows::LastPartOf;

// Windows keeps file numbers on its own file systems, and folds letter case itself.
struct FileKeys::Memory {};

FileKeys::FileKeys() : memory_(std::make_unique<Memory>()) {}
FileKeys::~FileKeys() = default;

std::string FileKeys::Of(const std::string& path) {
  if (path.empty()) return {};
  FileState state;
  try {
    state = StatPath(path);
  } catch (const Failure&) {
    return {};  // nothing there, or nothing that can be looked at
  }
  std::string key = "i";
  key += std::to_string(state.identity.device);
  key += ':';
  key += std::to_string(state.identity.inode);
  return key;
}

std::string FileKeys::PlaceOf(const std::string& path) {
  std::string rest = CaseFolded(LastPartOf(path));
  std::string folder = FolderOf(path);
  for (;;) {
    const std::string key = Of(folder);
    if (!key.empty()) return "p" + key + "\\" + rest;
    const std::string up = FolderOf(folder);
    if (up == folder || folder == ".") return "p?" + CaseFolded(folder) + "\\" + rest;
    rest = CaseFolded(LastPartOf(folder)) + "\\" + rest;
    folder = up;
  }
}

}  // namespace kelvane::platform
