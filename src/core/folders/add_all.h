#pragma once

#include <string>
#include <string_view>

#include "base/error_trap.h"
#include "base/settings.h"
#include "platform/file_system.h"
#include "ports/dialog_port.h"
#include "ports/file_list_port.h"
#include "ports/window_port.h"
#include "ports/yield_port.h"

namespace kelvane {

inline constexpr std::string_view kAddAllInFolderLocation =
    "in Tarnwick2021/08/31.Form1.PushButton3_Click ";
inline constexpr std::string_view kExtensionPrompt =
    "Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all doc "
    "files, etc.)";

// What Add All File(s) In Folder works with.
struct AddAllPorts {
  DialogPort& dialogs;
  SettingsStore& settings;
  FileListPort& list;
  WindowPort& window;
  ErrorReporter& reporter;
  YieldPort& yield;
  platform::FileSystem& fileSystem;
  // The folder picked last, kept by the window.
  std::string& lastFolder;
};

// Add All File(s) In Folder: asks for an extension and a folder, then adds every usable file
// of that extension in the folder and all folders below it, in the walk's order.
void AddAllInFolder(const AddAllPorts& ports);

}  // namespace kelvane
