#pragma once
// What the Linux files of the platform layer share.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/error_trap.h"
#include "base/paths.h"
#include "platform/files.h"

namespace kelvane::platform::linux_api {

// The file system type of FUSE (statfs): a USB stick's exFAT through exfat-fuse is one.
inline constexpr long kFuseMagic = 0x65735546;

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
  state.modified = {static_cast<std::int64_t>(st.st_mtim.tv_sec),
                    static_cast<std::uint32_t>(st.st_mtim.tv_nsec)};
  state.accessed = {static_cast<std::int64_t>(st.st_atim.tv_sec),
                    static_cast<std::uint32_t>(st.st_atim.tv_nsec)};
  state.links = static_cast<std::uint64_t>(st.st_nlink);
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

// Writes all of data at fd's position; fail(error) is called when a write fails.
template <typename Fail>
void WriteFully(int fd, const char* data, std::size_t size, Fail fail) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n >= 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (errno != EINTR) {
      fail(errno);
    }
  }
}

// Fills buffer from fd's position, up to the end; returns how much was read. fail(error) is
// called when a read fails.
template <typename Fail>
std::size_t ReadFully(int fd, char* buffer, std::size_t size, Fail fail) {
  std::size_t filled = 0;
  while (filled < size) {
    const ssize_t n = ::read(fd, buffer + filled, size - filled);
    if (n > 0) {
      filled += static_cast<std::size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      fail(errno);
    }
  }
  return filled;
}

inline std::string Joined(const std::string& folder, const std::string& name) {
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// A user's name, or its number when it has none.
std::string NameOfUser(unsigned id);

// A folder walked to with OpenFolderSafely: its descriptor (O_PATH), its path with every
// link resolved, and whether the whole path was walked (not when it stopped at a missing
// folder).
struct WalkedFolder {
  OwnedHandle fd;
  std::string path;
  bool whole = true;
};

// A walk that failed, with the system's error.
class WalkFailure : public Failure {
 public:
  WalkFailure(const std::string& description, int error) : Failure(description), error_(error) {}
  int error() const { return error_; }

 private:
  int error_;
};

// What a walk does where a folder on the path is missing: fail, make it, or stop there and
// return the last folder that exists (to look at where a folder would be made).
enum class MissingFolders { kFail, kMake, kStop };

// Walks path one part at a time and returns the folder held open. A symbolic link on the
// way is followed only when the user running the program or root owns it (the system's
// rule for links in shared folders, applied on the whole path), so that nobody else can
// send what is written there elsewhere; what is swapped in after the walk is not followed,
// as everything is then done relative to the open folder. Throws Failure naming the link
// and its owner, or WalkFailure when the folder cannot be reached; what names the action
// for the message ("Cannot open output file"). A relative path starts at from when given,
// else at the working folder. Each folder in which a missing one was made is added to
// madeIn (held open, O_PATH), so that the new entry can be flushed to disk.
WalkedFolder OpenFolderSafely(const std::string& path, MissingFolders missing,
                              std::string_view what, const std::string& shownPath,
                              const WalkedFolder* from = nullptr,
                              std::vector<OwnedHandle>* madeIn = nullptr);

// What the symbolic link name in folder holds; throws Failure (what, shownPath) when it
// cannot be read.
std::string LinkTarget(int folder, const std::string& name, std::string_view what,
                       const std::string& shownPath);

// Whether a link owned by owner may be followed.
bool MayFollowLinkOf(unsigned owner);

// The refusal of a link another user owns.
[[noreturn]] void RefuseLink(std::string_view what, const std::string& shownPath,
                             const std::string& link, unsigned owner);

// Makes a named temporary file with make() (true when made; false with errno set), so that
// every signal that ends the program removes it, however many threads make theirs at that
// moment. Returns a token for ForgetTemporaryFile once the name is gone or taken over
// (-1 when none was needed), or -2 when make() failed, errno kept.
long MakeTemporaryFile(int folder, const std::string& name, const std::function<bool()>& make);
void ForgetTemporaryFile(long token);

// Letter case folded for comparing names as case-blind file systems do: ASCII always, other
// letters as the C.UTF-8 locale folds them. Bytes that are not UTF-8 stay as they are.
std::string Folded(std::string_view text);

}  // namespace kelvane::platform::linux_api
