#include "folders/folder_walk.h"

#include <algorithm>
#include <exception>

#include "base/paths.h"
#include "folders/name_rules.h"

namespace kelvane {
namespace {

bool IsHiddenSystemFolder(std::uint32_t attributes) {
  return attributes == platform::kHiddenSystemFolder ||
         attributes == platform::kHiddenSystemLinkedFolder;
}

// Whether the exception being handled is a listing that was denied or found nothing.
bool CurrentFailureIsDeniedOrMissing() {
  try {
    throw;
  } catch (const platform::PathFailure& failure) {
    return failure.deniedOrMissing();
  } catch (...) {
    return false;
  }
}

// Takes out the first entry equal to folder; false when there is none.
bool RemoveFirstEqual(FolderList& folders, const std::string& folder) {
  const auto found = std::find(folders.begin(), folders.end(), folder);
  if (found == folders.end()) return false;
  folders.erase(found);
  return true;
}

}  // namespace

// The walk's numbered steps 100 to 160; before its first listing a failure gets an error
// box with the step's number, after it the failure is handled silently.
void ListSubfolders(FolderList& folders, bool recurse, const WalkPorts& ports) {
  ErrorTrap trap(ports.reporter, kListSubfoldersLocation);
  platform::FileSystem& fileSystem = ports.fileSystem;
  YieldPort& yield = ports.yield;
  FolderList pending;

  // Until the first listing begins, failures are shown and the pass goes on with the next
  // step; from then on they are handled silently, for the entry at hand.
  bool silent = false;
  const auto step = [&](int line, auto&& body) {
    if (silent) {
      body();
    } else {
      trap.step(line, body);
    }
  };
  // A condition that fails to evaluate lets the walk go on as if it held.
  const auto holds = [&](int line, auto&& condition) -> bool {
    return silent ? static_cast<bool>(condition()) : trap.test(line, condition);
  };

  // First pass: list the subfolders of every walkable entry.
  for (std::size_t i = 0; i < folders.size();) {
    const std::string folder = folders[i];
    bool removed = false;
    try {
      if (holds(108, [&] { return IsFolderPath(folder, fileSystem); }) &&
          holds(110, [&] { return CharacterCount(folder) < kWalkLengthLimit; })) {
        step(112, [&] { fileSystem.LookUpFolder(folder); });
        step(114, [&] { yield.Yield(); });
        if (holds(116, [&] {
              return fileSystem.IsDriveRoot(folder) ||
                     !IsHiddenSystemFolder(fileSystem.AttributeWord(folder));
            })) {
          silent = true;
          fileSystem.ListSubfolders(folder, [&](std::string_view name) {
            yield.Yield();
            if (CharacterCount(name) >= kWalkLengthLimit || HasUnsafeNameChar(name)) return;
            if (name == "." || name == "..") return;
            if (ports.passedOver != nullptr &&
                std::find(ports.passedOver->begin(), ports.passedOver->end(), name) !=
                    ports.passedOver->end()) {
              return;
            }
            std::string child = folder;
            child += name;
            child += kSeparator;
            if (ports.leaveOut != nullptr && (*ports.leaveOut)(child)) return;
            pending.push_back(std::move(child));
          });
        }
      }
    } catch (...) {
      // Only reached once silent: a folder that is denied or gone leaves the list, any
      // other failure just ends its listing.
      if (CurrentFailureIsDeniedOrMissing()) removed = RemoveFirstEqual(folders, folder);
    }
    // After a removal the entry that followed the removed one has moved to position i.
    if (!removed) ++i;
  }

  if (recurse && !pending.empty()) {
    try {
      ListSubfolders(pending, true, ports);
    } catch (...) {
      // The nested walk reports its own failures; what escapes it is dropped silently.
    }
  }

  // Second pass: keep what is still a folder and not hidden as a system folder.
  for (std::size_t i = 0; i < pending.size(); ++i) {
    const std::string& folder = pending[i];
    if (!trap.test(154, [&] { return IsFolderPath(folder, fileSystem); })) continue;
    trap.step(156, [&] { yield.Yield(); });
    if (!trap.test(158, [&] {
          return fileSystem.IsDriveRoot(folder) ||
                 !IsHiddenSystemFolder(fileSystem.AttributeWord(folder));
        })) {
      continue;
    }
    trap.step(160, [&] { folders.push_back(folder); });
  }
}

std::vector<std::string> ListFilesInFolder(std::string folder, std::string_view pattern,
                                           platform::FileSystem& fileSystem) {
  if (folder.empty() || folder.back() != kSeparator) folder += kSeparator;
  std::vector<platform::ListedFile> files;
  files.reserve(100);
  fileSystem.ListFiles(
      folder, [&](std::string_view name) { return MatchesWildcard(name, pattern); }, files);
  std::vector<std::string> names;
  names.reserve(files.size());
  for (platform::ListedFile& file : files) names.push_back(std::move(file.name));
  return names;
}

bool IsUsableFile(const std::string& path, platform::FileSystem& fileSystem) noexcept {
  try {
    return !path.empty() && fileSystem.OpensAsFile(path);
  } catch (...) {
    return false;
  }
}

bool IsFolderPath(const std::string& path, platform::FileSystem& fileSystem) noexcept {
  try {
    return !path.empty() && (fileSystem.AttributeWord(path) & platform::kDirectoryAttribute) != 0;
  } catch (...) {
    return false;
  }
}

}  // namespace kelvane
