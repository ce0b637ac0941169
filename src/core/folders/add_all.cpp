#include "folders/add_all.h"

#include "base/paths.h"
#include "folders/folder_picker.h"
#include "folders/folder_walk.h"

namespace kelvane {

void PushButton3_Click(AddAllPorts& ports, std::string& lastFolder) {
  ErrorTrap trap(ports.reporter, kPushButton3Location);
  std::string answer;
  trap.step(100, [&] {
    answer = ports.dialogs.InputBox(std::string(kExtensionPrompt), ports.applicationTitle,
                                    ports.settings.Read(settings::kExtension));
  });
  if (trap.test(100, [&] { return !answer.empty(); })) {
    trap.step(100, [&] { ports.settings.Write(settings::kExtension.key, answer); });
  }
  bool noAnswer = false;
  trap.step(102, [&] { noAnswer = answer.empty(); });
  if (noAnswer) return;

  std::string startFolder;
  trap.step(104, [&] { startFolder = ports.settings.Read(settings::kLastFolder); });
  std::string folder;
  trap.step(104, [&] {
    folder = BrowseForFolder(ports.dialogs, std::string(kSelectFolderTitle), startFolder);
  });
  bool noFolder = false;
  trap.step(106, [&] { noFolder = folder.empty(); });
  if (noFolder) return;
  trap.step(333, [&] { lastFolder = folder; });
  trap.step(334, [&] { ports.settings.Write(settings::kLastFolder.key, folder); });

  trap.step(112, [&] { ports.setBusyPointer(true); });
  FolderList folders;
  trap.step(114, [&] { folders = FolderList{folder + kSeparator}; });
  trap.step(116, [&] {
    GetSubDirectories2016(folders, true, ports.reporter, ports.yield, ports.fileSystem);
  });

  const std::string pattern = "*." + answer;
  std::vector<std::string> names;  // a failed listing leaves the previous folder's names
  for (const std::string& walked : folders) {
    std::string entry = walked;
    trap.step(120, [&] { entry.pop_back(); });
    trap.step(122, [&] { names = ListFilesInFolder(entry, pattern, ports.fileSystem); });
    for (const std::string& name : names) {
      if (!trap.test(126, [&] { return name.front() != '~'; })) continue;
      std::string path;
      trap.step(128, [&] { path = entry + kSeparator + name; });
      if (!trap.test(132, [&] { return IsUsableFile(path, ports.fileSystem); })) continue;
      if (!trap.test(132, [&] {
            return ports.fileSystem.AttributeWord(path) != platform::kHiddenArchiveFile;
          })) {
        continue;
      }
      trap.step(132, [&] { ports.addEntry(NormalizePath(path)); });
    }
  }
  trap.step(136, [&] { ports.setBusyPointer(false); });
}

}  // namespace kelvane
