#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/error_trap.h"
#include "folders/folder_walk.h"
#include "ports/file_list_port.h"

namespace kelvane {

// What a listing of a folder tree takes, and how it treats each file it lists.
struct TreeListingRules {
  // The wildcard pattern each folder's files must match: "*.*" for every file.
  std::string pattern;
  // Open each listed file and read its attribute word again before it is added, as the
  // window's steps do. The listing has just done both, so leaving it out only saves time.
  bool retestEachFile = true;
  // Names of subfolders not walked into.
  std::vector<std::string> passedOver{};
  // Subfolders not walked into, by their paths (with a final separator).
  std::function<bool(const std::string&)> leaveOut{};
};

// What a tree listing needs from outside.
struct TreeListingPorts {
  FileListPort& list;       // where the files go
  ErrorReporter& reporter;  // the walk's own error box
  YieldPort& yield;
  platform::FileSystem& fileSystem;
};

// Walks folder and adds to the list every usable file of its tree that matches the
// pattern, in the walk's order: the folder's own files first, then level by level, each
// folder's in the file system's order. Names beginning with "~", the temporary files of
// outputs being written, and files whose attribute word is exactly 34 (hidden and archived)
// are left out. Files added before a failure stay.
//
// The steps carry the numbers of Add All File(s) In Folder (114 to 134); guard decides what
// a failed one does: Add All's error trap reports it and goes on with the next step (a
// failed listing leaves the names of the folder before), while the drop and the command
// line pass the failure on, which ends the listing of this tree.
void ListFolderTree(const std::string& folder, const TreeListingRules& rules, StepGuard& guard,
                    const TreeListingPorts& ports);

}  // namespace kelvane
