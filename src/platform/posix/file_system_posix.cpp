#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_system.h"

namespace kelvane::platform {
namespace {

bool IsDeniedOrMissing(int error) {
  return error == EACCES || error == EPERM || error == ENOENT || error == ENOTDIR;
}

[[noreturn]] void ThrowPathFailure(const std::string& path, int error) {
  throw PathFailure(path + ": " + std::strerror(error), IsDeniedOrMissing(error));
}

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// An open folder listing, closed however the caller leaves.
class FolderListing {
 public:
  explicit FolderListing(const std::string& folder) : folder_(folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) ThrowPathFailure(folder, errno);
    dir_ = ::fdopendir(fd);
    if (dir_ == nullptr) {
      const int error = errno;
      ::close(fd);
      ThrowPathFailure(folder, error);
    }
  }
  FolderListing(const FolderListing&) = delete;
  FolderListing& operator=(const FolderListing&) = delete;
  ~FolderListing() { ::closedir(dir_); }

  int fd() const { return ::dirfd(dir_); }

  // The next entry; nullptr at the end. Throws PathFailure when reading fails part way.
  const dirent* Next() {
    errno = 0;
    const dirent* entry = ::readdir(dir_);
    if (entry == nullptr && errno != 0) ThrowPathFailure(folder_, errno);
    return entry;
  }

 private:
  const std::string& folder_;
  DIR* dir_ = nullptr;
};

bool OpenedIsFile(int fd) {
  struct stat st;
  const bool file = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return file;
}

// O_PATH opens without asking for read or write access, as the attribute-only open does;
// where it is missing, reading the entry's state asks the same of the system.
bool OpensAsFileAt(int folderFd, const char* name) {
#ifdef O_PATH
  const int fd = ::openat(folderFd, name, O_PATH | O_CLOEXEC);
  return fd >= 0 && OpenedIsFile(fd);
#else
  struct stat st;
  return ::fstatat(folderFd, name, &st, 0) == 0 && S_ISREG(st.st_mode);
#endif
}

class PosixFileSystem final : public FileSystem {
 public:
  // No hidden, system, archive or reparse-point bits exist here: 16 for a folder, 0 else.
  std::uint32_t AttributeWord(const std::string& path) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) ThrowPathFailure(path, errno);
    return S_ISDIR(st.st_mode) ? kDirectoryAttribute : 0;
  }

  // One tree, one root.
  bool IsDriveRoot(const std::string& path) override {
    return !path.empty() && path.find_first_not_of('/') == std::string::npos;
  }

  void LookUpFolder(const std::string& path) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) ThrowPathFailure(path, errno);
    if (!S_ISDIR(st.st_mode)) ThrowPathFailure(path, ENOTDIR);
  }

  // A link to a folder is not taken as a subfolder: links can make a tree endless, and the
  // walk has no other guard against a loop than the length of the path.
  void ListSubfolders(const std::string& folder,
                      const std::function<void(std::string_view)>& onFolder) override {
    FolderListing listing(folder);
    while (const dirent* entry = listing.Next()) {
      bool isFolder = entry->d_type == DT_DIR;
      if (entry->d_type == DT_UNKNOWN) {
        struct stat st;
        isFolder = ::fstatat(listing.fd(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                   S_ISDIR(st.st_mode);
      }
      if (isFolder) onFolder(entry->d_name);
    }
  }

  void ListFiles(const std::string& folder, const std::function<bool(std::string_view)>& wanted,
                 std::vector<std::string>& names) override {
    FolderListing listing(folder);
    while (const dirent* entry = listing.Next()) {
      if (entry->d_type == DT_DIR || IsDotOrDotDot(entry->d_name)) continue;
      if (!wanted(entry->d_name)) continue;
      if (OpensAsFileAt(listing.fd(), entry->d_name)) names.emplace_back(entry->d_name);
    }
  }

  bool OpensAsFile(const std::string& path) override { return OpensAsFileAt(AT_FDCWD, path.c_str()); }
};

}  // namespace

FileSystem& NativeFileSystem() {
  static PosixFileSystem fileSystem;
  return fileSystem;
}

}  // namespace kelvane::platform
