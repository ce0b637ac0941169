#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/paths.h"
#include "platform/file_system.h"
#include "platform/linux/linux_support.h"

namespace kelvane::platform {
namespace {

bool IsDeniedOrMissing(int error) {
  return error == EACCES || error == EPERM || error == ENOENT || error == ENOTDIR;
}

[[noreturn]] void ThrowPathFailure(const std::string& path, int error) {
  throw PathFailure(DisplayText(path) + ": " + std::strerror(error), IsDeniedOrMissing(error));
}

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// An open folder listing, closed however the caller leaves.
class FolderListing {
 public:
  explicit FolderListing(const std::string& folder) : folder_(folder) {
    dir_ = ::opendir(folder.c_str());
    if (dir_ == nullptr) ThrowPathFailure(folder, errno);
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

// Opening for attributes only asks the system nothing that reading the entry's state does
// not: both need the path to resolve and nothing more. The state is the cheaper question.
bool OpensAsFileAt(int folderFd, const char* name) {
  struct stat st;
  return ::fstatat(folderFd, name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

std::string LinkLeftOut(const std::string& path, unsigned owner) {
  return DisplayText(path) + ": left out: it is a symbolic link that another user (" +
         DisplayText(linux_api::NameOfUser(owner)) +
         ") owns, and Kelvane follows only links of your own or of the system's in a folder "
         "or a list, so that nobody can have it copy a file they may not read";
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
                 std::vector<ListedFile>& files) override {
    FolderListing listing(folder);
    while (const dirent* entry = listing.Next()) {
      if (entry->d_type == DT_DIR || IsDotOrDotDot(entry->d_name)) continue;
      if (!wanted(entry->d_name)) continue;
      // A plain file as the listing reports it needs no further question; links and
      // entries of unknown kind are looked at.
      if (entry->d_type == DT_REG) {
        files.push_back({entry->d_name, 0, {}});  // a file, and no other bits exist here
        continue;
      }
      struct stat link;
      if (::fstatat(listing.fd(), entry->d_name, &link, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(link.st_mode) && !linux_api::MayFollowLinkOf(link.st_uid)) {
        if (OpensAsFileAt(listing.fd(), entry->d_name)) {
          files.push_back({entry->d_name, 0, LinkLeftOut(folder + entry->d_name, link.st_uid)});
        }
        continue;
      }
      if (OpensAsFileAt(listing.fd(), entry->d_name)) files.push_back({entry->d_name, 0, {}});
    }
  }

  bool OpensAsFile(const std::string& path) override {
    return OpensAsFileAt(AT_FDCWD, path.c_str());
  }
};

}  // namespace

FileSystem& NativeFileSystem() {
  static PosixFileSystem fileSystem;
  return fileSystem;
}

}  // namespace kelvane::platform
