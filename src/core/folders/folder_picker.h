#pragma once

#include <string>
#include <string_view>

#include "ports/dialog_port.h"

namespace kelvane {

inline constexpr std::string_view kSelectFolderTitle = "Please select folder:";

// The folder the user picks, starting at startFolder: its path without a final separator
// (the root keeps its one), or empty text when the user cancelled.
std::string BrowseForFolder(DialogPort& dialogs, const std::string& title,
                            const std::string& startFolder);

}  // namespace kelvane
