#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/dialog_port.h"
#include "base/error_trap.h"
#include "base/settings.h"
#include "base/yield_port.h"
#include "platform/file_system.h"

namespace kelvane {

inline constexpr std::string_view kPushButton3Location =
    "in Tarnwick2021/08/31.Form1.PushButton3_Click ";
inline constexpr std::string_view kExtensionPrompt =
    "Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all doc "
    "files, etc.)";

// What Add All File(s) In Folder works with.
struct AddAllPorts {
  DialogPort& dialogs;
  SettingsStore& settings;
  YieldPort& yield;
  ErrorReporter& reporter;
  std::function<void(bool busy)> setBusyPointer;
  std::function<void(std::string)> addEntry;
  std::string applicationTitle;
  platform::FileSystem& fileSystem = platform::NativeFileSystem();
};

// Add All File(s) In Folder: asks for an extension and a folder, then adds every usable file
// of that extension in the folder and all folders below it, in the walk's order.
// lastFolder is the folder picked last, kept by the window.
void PushButton3_Click(AddAllPorts& ports, std::string& lastFolder);

}  // namespace kelvane
