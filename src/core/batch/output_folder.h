#pragma once

#include <string>
#include <string_view>

#include "base/error_trap.h"
#include "base/settings.h"
#include "ports/dialog_port.h"
#include "ports/window_port.h"

namespace kelvane {

inline constexpr std::string_view kBrowseOutputFolderLocation =
    "in Tarnwick2021/08/31.Form1.PushButton4_Click ";

// The mode buttons' states, written together whichever was clicked: the chosen mode's button
// "True", the others "False".
void SaveModeButtons(SettingsStore& settings, RemovalMode chosen);

// What the output folder browse button works with.
struct BrowseOutputFolderPorts {
  DialogPort& dialogs;
  SettingsStore& settings;
  WindowPort& window;
  ErrorReporter& reporter;
  // The folder picked last with the button, kept by the window.
  std::string& rememberedFolder;
};

// The output folder browse button: picks a folder starting at the one picked last, remembers
// it, and puts it into the output folder box with a final separator.
void BrowseOutputFolder(const BrowseOutputFolderPorts& ports);

}  // namespace kelvane
