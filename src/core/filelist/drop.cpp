#include "filelist/drop.h"

#include "base/paths.h"
#include "folders/folder_walk.h"

namespace kelvane {
namespace {

void DropFolder(const std::string& dropped, const std::function<void(std::string)>& addEntry,
                ErrorReporter& reporter, YieldPort& yield, platform::FileSystem& fileSystem) {
  FolderList folders{dropped + kSeparator};
  GetSubDirectories2016(folders, true, reporter, yield, fileSystem);
  for (const std::string& walked : folders) {
    const std::string folder = walked.substr(0, walked.size() - 1);
    for (const std::string& name : ListFilesInFolder(folder, "*.*", fileSystem)) {
      if (name.front() == '~') continue;
      const std::string path = folder + kSeparator + name;
      // Tested again, as the listing did: the file may be gone meanwhile.
      if (IsUsableFile(path, fileSystem) &&
          fileSystem.AttributeWord(path) != platform::kHiddenArchiveFile) {
        addEntry(NormalizePath(path));
      }
    }
  }
}

}  // namespace

void DropPaths(const std::vector<std::string>& paths,
               const std::function<void(std::string)>& addEntry, ErrorReporter& reporter,
               YieldPort& yield, platform::FileSystem& fileSystem) {
  for (const std::string& dropped : paths) {
    try {
      // A dropped item that is gone by now cannot be looked at: that fails here.
      const bool folder = (fileSystem.AttributeWord(dropped) & platform::kDirectoryAttribute) != 0;
      if (folder) {
        DropFolder(dropped, addEntry, reporter, yield, fileSystem);
      } else {
        addEntry(dropped);
      }
    } catch (...) {
      ErrorBox(reporter, DescribeCurrentException(), kListView1DropLocation, 0);
    }
  }
}

}  // namespace kelvane
