#include "folders/folder_picker.h"

#include "base/paths.h"

namespace kelvane {

std::string BrowseForFolder(DialogPort& dialogs, const std::string& title,
                            const std::string& startFolder) {
  std::string chosen = dialogs.PickFolder(title, startFolder);
  while (chosen.size() > 1 && chosen.back() == kSeparator) chosen.pop_back();
#ifdef _WIN32
  // A drive's root keeps its "\\": "C:" alone names the current folder on that drive.
  if (chosen.size() == 2 && chosen[1] == ':') chosen += kSeparator;
#endif
  return chosen;
}

}  // namespace kelvane
