#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error_trap.h"
#include "folders/tree_listing.h"
#include "platform/file_system.h"
#include "ports/file_list_port.h"
#include "ports/yield_port.h"

namespace kelvane {

// The drop handler has no trap of its own; what the walk does not catch is reported under
// this name, at line 0, as a routine without line numbers reports.
inline constexpr std::string_view kDropOnListLocation =
    "in Tarnwick2021/08/31.Form1.ListView1_OLEDragDrop ";

// What a drop works with.
struct DropPorts {
  FileListPort& list;
  ErrorReporter& reporter;
  YieldPort& yield;
  platform::FileSystem& fileSystem;
};

// How a dropped folder is listed: every file, each tested again before it is added.
TreeListingRules DropRules();

// Adds dropped paths in the drag data's order: a file exactly as dropped, a folder as every
// usable file of its tree in the walk's order ("~" names and hidden archived files left
// out). A failure with one dropped item is reported and the drop goes on with the next.
void DropPaths(const std::vector<std::string>& paths, const DropPorts& ports);

// One dropped folder, listed by rules. A failure ends the listing of this folder's tree and
// is reported as the drop reports it; the files added before it stay.
void DropFolder(const std::string& folder, const TreeListingRules& rules, const DropPorts& ports);

}  // namespace kelvane
