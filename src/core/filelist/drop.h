#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_trap.h"
#include "base/yield_port.h"
#include "platform/file_system.h"

namespace kelvane {

// The drop handler has no trap of its own; what the walk does not catch is reported under
// this name, at line 0, as a routine without line numbers reports.
inline constexpr std::string_view kListView1DropLocation =
    "in Tarnwick2021/08/31.Form1.ListView1_OLEDragDrop ";

// Adds dropped paths in the drag data's order: a file exactly as dropped, a folder as every
// usable file of its tree in the walk's order ("~" names and hidden archived files left
// out). A failure with one dropped item is reported and the drop goes on with the next.
void DropPaths(const std::vector<std::string>& paths,
               const std::function<void(std::string)>& addEntry, ErrorReporter& reporter,
               YieldPort& yield, platform::FileSystem& fileSystem = platform::NativeFileSystem());

}  // namespace kelvane
