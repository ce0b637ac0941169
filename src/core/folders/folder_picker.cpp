#include "folders/folder_picker.h"

#include "base/paths.h"

namespace kelvane {

std::string BrowseForFolder(DialogPort& dialogs, const std::string& title,
                            const std::string& startFolder) {
  std::string chosen = dialogs.PickFolder(title, startFolder);
  while (chosen.size() > 1 && chosen.back() == kSeparator) chosen.pop_back();
  return chosen;
}

}  // namespace kelvane
