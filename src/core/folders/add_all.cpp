#include "folders/add_all.h"

#include "folders/folder_picker.h"
#include "folders/tree_listing.h"

namespace kelvane {

// The handler's numbered steps, 100 to 136; an error box names the step that failed.
void AddAllInFolder(const AddAllPorts& ports) {
  ErrorTrap trap(ports.reporter, kAddAllInFolderLocation);
  std::string answer;
  trap.step(100, [&] {
    answer = ports.dialogs.InputBox(std::string(kExtensionPrompt), ports.window.ApplicationTitle(),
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
  // 333 and 334 are the numbers these two steps report: they were numbered apart from the
  // rest, and the error box must say what the user would quote.
  trap.step(333, [&] { ports.lastFolder = folder; });
  trap.step(334, [&] { ports.settings.Write(settings::kLastFolder.key, folder); });

  trap.step(112, [&] { ports.window.SetBusyPointer(true); });
  // Steps 114 to 134: every matching file of the tree, each tested again before it is added.
  ListFolderTree(folder, {"*." + answer, true, {}}, trap,
                 {ports.list, ports.reporter, ports.yield, ports.fileSystem});
  trap.step(136, [&] { ports.window.SetBusyPointer(false); });
}

}  // namespace kelvane
