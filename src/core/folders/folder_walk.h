#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_trap.h"
#include "base/yield_port.h"
#include "platform/file_system.h"

namespace kelvane {

// Folder paths, each ending in the separator, in the order the walk found them.
using FolderList = std::vector<std::string>;

inline constexpr std::string_view kGetSubDirectoriesLocation =
    "in Marrowby2021/08/31.AddFolder.GetSubDirectories2016 ";

// Paths and names this long (in characters) or longer are not walked into.
inline constexpr std::size_t kWalkLengthLimit = 260;

// Extends folders in place with every folder below its entries, breadth-first: each level
// after the one above it, grouped by parent, subfolders in the file system's order. A
// folder that cannot be listed (denied, vanished) is dropped silently; other unexpected
// failures are shown as error boxes and the walk goes on. Yields once per folder examined
// and once per subfolder found.
void GetSubDirectories2016(FolderList& folders, bool recurse, ErrorReporter& reporter,
                           YieldPort& yield,
                           platform::FileSystem& fileSystem = platform::NativeFileSystem());

// The names of the usable files in folder (with or without a final separator) that match
// the wildcard pattern, in the file system's order. A failure to list reaches the caller.
std::vector<std::string> ListFilesInFolder(
    std::string folder, std::string_view pattern,
    platform::FileSystem& fileSystem = platform::NativeFileSystem());

// An existing file that the system lets us open; false for anything else, never a failure.
bool IsUsableFile(const std::string& path,
                  platform::FileSystem& fileSystem = platform::NativeFileSystem()) noexcept;

// An existing folder; false when the path's attributes cannot be read.
bool IsFolderPath(const std::string& path,
                  platform::FileSystem& fileSystem = platform::NativeFileSystem()) noexcept;

// Every usable file in folder and the folders below it whose name matches pattern, as full
// paths in the walk's order: the folder's own files first, then level by level. Names that
// begin with "~" and files whose attribute word is exactly 34 (hidden and archived) are
// left out, as every folder-adding action of the program does. The walk reports its own
// failures to reporter; a folder that then fails to list is passed to onListingFailure
// with the failure's description, and the rest goes on.
std::vector<std::string> FilesInFolderTree(
    const std::string& folder, std::string_view pattern, ErrorReporter& reporter, YieldPort& yield,
    const std::function<void(const std::string& description)>& onListingFailure,
    platform::FileSystem& fileSystem = platform::NativeFileSystem());

}  // namespace kelvane
