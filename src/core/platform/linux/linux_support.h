#pragma once
// What the Linux files of the platform layer share.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>

#include "base/error_trap.h"
#include "base/paths.h"
#include "platform/files.h"

namespace kelvane::platform::linux_api {

[[noreturn]] inline void ThrowSystem(std::string_view what, const std::string& path, int error) {
  throw Failure(std::string(what) + " \"" + DisplayText(path) +
                "\": " + std::generic_category().message(error));
}

inline FileKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kFile;
  if (S_ISDIR(mode)) return FileKind::kFolder;
  if (S_ISFIFO(mode)) return FileKind::kPipe;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::kDevice;
  if (S_ISSOCK(mode)) return FileKind::kSocket;
  return FileKind::kOther;
}

inline FileState StateOf(const struct stat& st) {
  FileState state;
  state.kind = KindOf(st.st_mode);
  state.size = static_cast<std::int64_t>(st.st_size);
  state.modifiedNs =
      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  state.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return state;
}

// What a look at a path found, in words for a message: "a symbolic link", "a folder", ...
inline const char* KindInWords(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISREG(mode)) return "a file";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "something that is not a file";
}

inline int OpenAtRetrying(int folder, const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::openat(folder, path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

inline int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  return OpenAtRetrying(AT_FDCWD, path, flags, mode);
}

// The folder part of path ("." for a bare name, "/" for a name in the root), and its last
// part.
inline std::string FolderOf(const std::string& path) {
  const std::size_t last = path.rfind('/');
  if (last == std::string::npos) return ".";
  return last == 0 ? "/" : path.substr(0, last);
}

inline std::string LastPartOf(const std::string& path) {
  const std::size_t last = path.rfind('/');
  return last == std::string::npos ? path : path.substr(last + 1);
}

// A user's name, or its number when it has none.
std::string NameOfUser(unsigned id);

// A folder walked to with OpenFolderSafely: its descriptor, and its path with every link
// resolved.
struct WalkedFolder {
  int fd = -1;
  std::string path;
};

// Walks path one part at a time and returns the folder held open. A symbolic link on the
// way is followed only when the user running the program or root owns it (the system's
// rule for links in shared folders, applied on the whole path), so that nobody else can
// send what is written there elsewhere; what is swapped in after the walk is not followed,
// as everything is then done relative to the open folder. With makeMissing, folders missing
// on the way are made. Throws Failure naming the link and its owner, or why the folder
// cannot be reached; what names the action for the message ("Cannot open output file"). A
// relative path starts at from when given, else at the working folder.
WalkedFolder OpenFolderSafely(const std::string& path, bool makeMissing, std::string_view what,
                              const std::string& shownPath, const WalkedFolder* from = nullptr);

// Whether a link owned by owner may be followed.
bool MayFollowLinkOf(unsigned owner);

// The refusal of a link another user owns.
[[noreturn]] void RefuseLink(std::string_view what, const std::string& shownPath,
                             const std::string& link, unsigned owner);

// Named temporary files, remembered so that a signal that ends the program removes them.
// Returns a token for Forget (-1 when none was needed).
long RememberTemporaryFile(int folder, const std::string& name);
void ForgetTemporaryFile(long token);

}  // namespace kelvane::platform::linux_api
