#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_trap.h"
#include "platform/file_system.h"
#include "ports/yield_port.h"

namespace kelvane {

// Folder paths, each ending in the separator, in the order the walk found them.
using FolderList = std::vector<std::string>;

inline constexpr std::string_view kListSubfoldersLocation =
    "in Marrowby2021/08/31.AddFolder.GetSubDirectories2016 ";

// Paths and names this long (in characters) or longer are not walked into.
inline constexpr std::size_t kWalkLengthLimit = 260;

// What the walk needs from outside.
struct WalkPorts {
  ErrorReporter& reporter;  // the walk's own error box
  YieldPort& yield;
  platform::FileSystem& fileSystem;
  // Names of subfolders not walked into (a version control system's own, for a rewrite in
  // place); none when null.
  const std::vector<std::string>* passedOver = nullptr;
  // Subfolders not walked into, by their paths (with a final separator); none when null.
  const std::function<bool(const std::string&)>* leaveOut = nullptr;
};

// Extends folders in place with every folder below its entries, breadth-first: each level
// after the one above it, grouped by parent, subfolders in the file system's order. A
// folder that cannot be listed (denied, vanished) is dropped silently; other unexpected
// failures are shown as error boxes and the walk goes on. Yields once per folder examined
// and once per subfolder found.
void ListSubfolders(FolderList& folders, bool recurse, const WalkPorts& ports);

// The names of the usable files in folder (with or without a final separator) that match
// the wildcard pattern, in the file system's order. A failure to list reaches the caller.
std::vector<std::string> ListFilesInFolder(std::string folder, std::string_view pattern,
                                           platform::FileSystem& fileSystem);

// An existing file that the system lets us open; false for anything else, never a failure.
bool IsUsableFile(const std::string& path, platform::FileSystem& fileSystem) noexcept;

// An existing folder; false when the path's attributes cannot be read.
bool IsFolderPath(const std::string& path, platform::FileSystem& fileSystem) noexcept;

}  // namespace kelvane
