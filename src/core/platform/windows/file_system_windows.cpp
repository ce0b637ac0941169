#include "base/paths.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/windows/wide.h"

namespace kelvane::platform {
namespace {

using windows::Narrow;
using windows::SystemPath;

bool IsDeniedOrMissing(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return true;
    default:
      return false;
  }
}

[[noreturn]] void ThrowPathFailure(const std::string& path, DWORD error) {
  throw PathFailure(DisplayText(path) + ": " + windows::SystemMessage(error),
                    IsDeniedOrMissing(error));
}

bool IsDotOrDotDot(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// An open folder listing, closed however the caller leaves. The system is asked for the
// names and attributes only (no short names) and in large batches.
class FolderListing {
 public:
  explicit FolderListing(const std::string& folder) : folder_(folder) {
    std::string pattern = folder;
    if (pattern.empty() || !IsSeparator(pattern.back())) pattern += '\\';
    pattern += '*';
    find_ = ::FindFirstFileExW(SystemPath(pattern).c_str(), FindExInfoBasic, &data_,
                               FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find_ == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      // A drive's root has no "." or "..": empty, it has no entry at all.
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) {
        const DWORD attributes = ::GetFileAttributesW(SystemPath(folder).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
          return;
        }
      }
      ThrowPathFailure(folder, error);
    }
    pending_ = true;
  }
  FolderListing(const FolderListing&) = delete;
  FolderListing& operator=(const FolderListing&) = delete;
  ~FolderListing() {
    if (find_ != INVALID_HANDLE_VALUE) ::FindClose(find_);
  }

  // The next entry other than "." and ".."; nullptr at the end. Throws PathFailure when
  // reading fails part way.
  const WIN32_FIND_DATAW* Next() {
    for (;;) {
      if (pending_) {
        pending_ = false;
      } else if (find_ == INVALID_HANDLE_VALUE) {
        return nullptr;
      } else if (!::FindNextFileW(find_, &data_)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_NO_MORE_FILES) return nullptr;
        ThrowPathFailure(folder_, error);
      }
      if (!IsDotOrDotDot(data_.cFileName)) return &data_;
    }
  }

 private:
  const std::string& folder_;
  HANDLE find_ = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW data_{};
  bool pending_ = false;
};

// A symbolic link or junction (a name surrogate), as opposed to other reparse points such
// as deduplicated or cloud files, which are ordinary files and folders to the user.
bool IsLink(const WIN32_FIND_DATAW& entry) {
  return (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
         IsReparseTagNameSurrogate(entry.dwReserved0);
}

std::string Joined(const std::string& folder, const std::wstring& name) {
  std::string path = folder;
  if (path.empty() || !IsSeparator(path.back())) path += '\\';
  return path + Narrow(name);
}

class WindowsFileSystem final : public FileSystem {
 public:
  // The word as the system keeps it; for a link, the link's own (with its reparse-point
  // bit, which makes a hidden system link 1046).
  std::uint32_t AttributeWord(const std::string& path) override {
    const DWORD attributes = ::GetFileAttributesW(SystemPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) ThrowPathFailure(path, ::GetLastError());
    return attributes;
  }

  // "C:", "C:\" and a share's root, "\\server\share" with or without its "\".
  bool IsDriveRoot(const std::string& path) override {
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
      return path.size() == 2 || (path.size() == 3 && IsSeparator(path[2]));
    }
    if (path.size() < 5 || !IsSeparator(path[0]) || !IsSeparator(path[1])) return false;
    const std::size_t serverEnd = path.find_first_of("\\/", 2);
    if (serverEnd == std::string::npos || serverEnd == 2 || serverEnd + 1 == path.size()) {
      return false;  // no server, or no share
    }
    const std::size_t shareEnd = path.find_first_of("\\/", serverEnd + 1);
    if (shareEnd == serverEnd + 1) return false;
    return shareEnd == std::string::npos || shareEnd + 1 == path.size();
  }

  void LookUpFolder(const std::string& path) override {
    const DWORD attributes = ::GetFileAttributesW(SystemPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) ThrowPathFailure(path, ::GetLastError());
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) ThrowPathFailure(path, ERROR_DIRECTORY);
  }

  // A link to a folder is not taken as a subfolder, as on Linux: links can make a tree
  // endless, and the walk has no other guard against a loop than the length of the path.
  void ListSubfolders(const std::string& folder,
                      const std::function<void(std::string_view)>& onFolder) override {
    FolderListing listing(folder);
    while (const WIN32_FIND_DATAW* entry = listing.Next()) {
      if ((entry->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !IsLink(*entry)) {
        onFolder(Narrow(entry->cFileName));
      }
    }
  }

  void ListFiles(const std::string& folder, const std::function<bool(std::string_view)>& wanted,
                 std::vector<ListedFile>& files) override {
    FolderListing listing(folder);
    while (const WIN32_FIND_DATAW* entry = listing.Next()) {
      if (entry->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      std::string name = Narrow(entry->cFileName);
      if (!wanted(name)) continue;
      // A plain file as the listing reports it needs no further question; a link is
      // followed to see what it leads to.
      if (!IsLink(*entry) || OpensAsFile(Joined(folder, entry->cFileName))) {
        files.push_back({std::move(name), entry->dwFileAttributes, {}});
      }
    }
  }

  bool OpensAsFile(const std::string& path) override {
    try {
      return StatPath(path).kind == FileKind::kFile;
    } catch (const Failure&) {
      return false;
    }
  }
};

}  // namespace

FileSystem& NativeFileSystem() {
  static WindowsFileSystem fileSystem;
  return fileSystem;
}

}  // namespace kelvane::platform
