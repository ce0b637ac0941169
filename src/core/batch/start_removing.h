#pragma once

#include <string>
#include <string_view>

#include "base/error_trap.h"
#include "batch/run_observer.h"
#include "platform/file_system.h"
#include "ports/file_list_port.h"
#include "ports/window_port.h"
#include "ports/yield_port.h"

namespace kelvane {

inline constexpr std::string_view kStartRemovingLocation =
    "in Tarnwick2021/08/31.Form1.PushButton2_Click ";

// What Start Removing works with. The list, the output folder box and the mode buttons are
// read each time the run needs them, so changes made during the run (inside a yield) take
// effect; what the run does is told to the observer.
struct StartRemovingPorts {
  FileListPort& list;
  WindowPort& window;
  RunObserver& observer;
  ErrorReporter& reporter;
  YieldPort& yield;
  platform::FileSystem& fileSystem;
};

// Start Removing: checks the list and the output folder, then writes every entry, in list
// order, into the output folder by the chosen mode, with progress, and ends with "Done.".
void StartRemoving(const StartRemovingPorts& ports);

}  // namespace kelvane
