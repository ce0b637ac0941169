// What the platform layer decides the same way on every system.
#include "base/paths.h"
#include "platform/file_system.h"
#include "platform/files.h"

namespace kelvane::platform {

bool IsTemporaryFileName(std::string_view name) {
  constexpr std::string_view kMark = ".kelvane-";
  constexpr std::size_t kRandom = 6;
  return name.size() >= 1 + 1 + kMark.size() + kRandom && name.front() == '.' &&
         name.substr(name.size() - kRandom - kMark.size(), kMark.size()) == kMark;
}

std::string ProgramFolderFor(const std::string& executableFolder, FileSystem& fileSystem) {
  const std::string skin = std::string("x") + kSeparator + "o.cjs";
  for (const std::string& own :
       {skin, std::string("HAND-M.CUR"), std::string("drag.ico"), std::string("Samples")}) {
    try {
      fileSystem.AttributeWord(executableFolder + kSeparator + own);
      return executableFolder;
    } catch (const PathFailure&) {
      // not here
    }
  }
  std::string installed = executableFolder;
  for (const char* part : {"..", "share", "kelvane"}) installed.append(1, kSeparator).append(part);
  return installed;
}

}  // namespace kelvane::platform
