#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_trap.h"

namespace kelvane::platform {

// Attribute words with a fixed meaning to the folder walk and the file filters.
inline constexpr std::uint32_t kDirectoryAttribute = 16;
inline constexpr std::uint32_t kHiddenSystemFolder = 22;
inline constexpr std::uint32_t kHiddenSystemLinkedFolder = 1046;
inline constexpr std::uint32_t kHiddenArchiveFile = 34;

// A path that could not be looked at. deniedOrMissing tells "access denied" and "not
// found" apart from every other failure, which the folder walk treats differently.
class PathFailure : public Failure {
 public:
  PathFailure(const std::string& description, bool deniedOrMissing)
      : Failure(description), deniedOrMissing_(deniedOrMissing) {}
  bool deniedOrMissing() const { return deniedOrMissing_; }

 private:
  bool deniedOrMissing_;
};

struct ListedFile {
  std::string name;
  std::uint32_t attributes = 0;
  // Why it is listed but must not be taken, for the user: a symbolic link that another user
  // owns (anyone who may add to the folder could plant one to have a file copied that they
  // may not read). Empty for a file that is taken.
  std::string leftOut{};
};

// What the folder walk and the file listing ask of the operating system. Paths are texts
// in the platform's own form (bytes on POSIX, kept exactly). Tests pass their own.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The attribute word of path, links followed; throws PathFailure when it cannot be read.
  virtual std::uint32_t AttributeWord(const std::string& path) = 0;
  // True for the root of a drive.
  virtual bool IsDriveRoot(const std::string& path) = 0;
  // Throws PathFailure unless path names a folder.
  virtual void LookUpFolder(const std::string& path) = 0;
  // Calls onFolder with the name of each immediate subfolder, in the file system's order.
  // Throws PathFailure when the listing fails at the start or part way; what onFolder
  // throws passes through.
  virtual void ListSubfolders(const std::string& folder,
                              const std::function<void(std::string_view name)>& onFolder) = 0;
  // Appends to files, in the file system's order, every entry of folder that is not a
  // folder, for which wanted(name) is true, and that opens as a file (as OpensAsFile),
  // with its attribute word. Hidden and system files are included; a link another user
  // owns is listed with why it is left out. Throws PathFailure when the folder cannot be
  // listed.
  virtual void ListFiles(const std::string& folder,
                         const std::function<bool(std::string_view name)>& wanted,
                         std::vector<ListedFile>& files) = 0;
  // True when path is an existing file that opens without asking for data access. Folders,
  // FIFOs, sockets and devices are not files here: reading one whole would hang or fail.
  virtual bool OpensAsFile(const std::string& path) = 0;
};

// The operating system's own file system.
FileSystem& NativeFileSystem();

// The folder where the program's own files lie (the skin x/o.cjs, HAND-M.CUR, drag.ico,
// Samples/), for a program in executableFolder: that folder itself when it holds any of
// them (a build tree, a copy unpacked in one place), else share/kelvane beside the bin/
// folder it is in (an installed copy, under whatever prefix it was moved to).
std::string ProgramFolderFor(const std::string& executableFolder, FileSystem& fileSystem);

}  // namespace kelvane::platform
