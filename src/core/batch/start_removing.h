#pragma once

#include <string>
#include <string_view>

#include "base/error_trap.h"
#include "base/file_list_port.h"
#include "base/window_port.h"
#include "base/yield_port.h"
#include "platform/file_system.h"

namespace kelvane {

inline constexpr std::string_view kStartRemovingLocation =
    "in Tarnwick2021/08/31.Form1.PushButton2_Click ";
inline constexpr std::string_view kNoFilesAdded = "No files added.";
inline constexpr std::string_view kFolderDoesNotExist =
    "Folder does not exist. Please select another folder.";
inline constexpr std::string_view kFolderPathTooLong =
    "Folder path is too long. Please select another folder.";
inline constexpr std::string_view kDone = "Done.";
inline constexpr std::string_view kIdleBarText = "Progress Bar";

// What Start Removing works with. The window and the list are read each time the run needs
// them, so changes made during the run (inside a yield) take effect.
struct StartRemovingPorts {
  FileListPort& list;
  WindowPort& window;
  ErrorReporter& reporter;
  YieldPort& yield;
  platform::FileSystem& fileSystem;
};

// What to say of an output folder that is not one: that it does not exist, or, where the
// system refuses to look at it, that its path is too long.
std::string_view NotAFolderMessage(const std::string& folder);

// Start Removing: checks the list and the output folder, then writes every entry, in list
// order, into the output folder by the chosen mode, with progress, and ends with "Done.".
void StartRemoving(const StartRemovingPorts& ports);

}  // namespace kelvane
