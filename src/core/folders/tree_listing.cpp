#include "folders/tree_listing.h"

#include <vector>

#include "base/paths.h"
#include "folders/name_rules.h"
#include "platform/files.h"

namespace kelvane {

void ListFolderTree(const std::string& folder, const TreeListingRules& rules, StepGuard& guard,
                    const TreeListingPorts& ports) {
  platform::FileSystem& fileSystem = ports.fileSystem;
  FolderList folders;
  guard.step(114, [&] { folders = FolderList{folder + kSeparator}; });
  guard.step(116, [&] {
    ListSubfolders(folders, true,
                   {ports.reporter, ports.yield, fileSystem,
                    rules.passedOver.empty() ? nullptr : &rules.passedOver,
                    rules.leaveOut ? &rules.leaveOut : nullptr});
  });

  // A failed listing leaves the previous folder's files, as a failed step leaves its value.
  std::vector<platform::ListedFile> files;
  for (const std::string& walked : folders) {
    std::string entry = walked;
    guard.step(120, [&] { entry.pop_back(); });
    guard.step(122, [&] {
      std::vector<platform::ListedFile> listed;
      listed.reserve(100);
      // As the file listing takes a folder: with one final separator.
      const std::string listedFolder =
          !entry.empty() && entry.back() == kSeparator ? entry : entry + kSeparator;
      fileSystem.ListFiles(
          listedFolder, [&](std::string_view name) { return MatchesWildcard(name, rules.pattern); },
          listed);
      files = std::move(listed);
    });
    for (const platform::ListedFile& file : files) {
      if (!file.leftOut.empty()) {
        // Told, and passed over: the listing goes on.
        ports.reporter.Report({file.leftOut, {}, 0});
        continue;
      }
      // "~" names are editors' lock and backup files; the other kind left out is an output
      // of ours being written (or left by a run that was killed while naming it).
      if (!guard.test(126, [&] {
            return file.name.front() != '~' && !platform::IsTemporaryFileName(file.name);
          })) {
        continue;
      }
      std::string path;
      guard.step(128, [&] { path = entry + kSeparator + file.name; });
      if (rules.retestEachFile) {
        if (!guard.test(132, [&] { return IsUsableFile(path, fileSystem); })) continue;
        if (!guard.test(132, [&] {
              return fileSystem.AttributeWord(path) != platform::kHiddenArchiveFile;
            })) {
          continue;
        }
      } else if (file.attributes == platform::kHiddenArchiveFile) {
        continue;
      }
      guard.step(132, [&] { ports.list.AddEntry(NormalizePath(path)); });
    }
  }
}

}  // namespace kelvane
