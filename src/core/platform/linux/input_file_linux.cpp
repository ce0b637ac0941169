// The input side: what a path names, and a file or pipe opened to be read.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

#include "base/error_trap.h"
#include "base/paths.h"
#include "platform/files.h"
#include "platform/linux/linux_support.h"

namespace kelvane::platform {

using linux_api::FolderOf;
using linux_api::LastPartOf;
using linux_api::OpenAtRetrying;
using linux_api::OpenRetrying;
using linux_api::StateOf;
using linux_api::ThrowSystem;

FileState StatPath(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      throw MissingPath("Cannot read \"" + DisplayText(path) +
                        "\": " + std::generic_category().message(errno));
    }
    ThrowSystem("Cannot read", path, errno);
  }
  return StateOf(st);
}

std::size_t MostOpenFiles() {
  static const std::size_t most = [] {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::size_t{1024};
    if (limit.rlim_cur < limit.rlim_max) {
      struct rlimit raised = limit;
      raised.rlim_cur = std::min<rlim_t>(limit.rlim_max, 65536);
      if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    // Some are the program's own: its streams, its folders, the inputs being read.
    return static_cast<std::size_t>(limit.rlim_cur > 256 ? limit.rlim_cur - 128 : 128);
  }();
  return most;
}

bool IsPathTooLong(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) != 0 && errno == ENAMETOOLONG;
}

std::string ResolvedPath(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
      std::string target = resolved;
      std::free(resolved);
      return target;
    }
    return path;
  }
  const std::string folder = FolderOf(path);
  if (char* resolved = ::realpath(folder.c_str(), nullptr)) {
    std::string full = resolved;
    if (full.back() != '/') full += '/';
    full += LastPartOf(path);
    std::free(resolved);
    return full;
  }
  return path;
}

// ---- InputFile ----

namespace {

// The file systems (statfs) that show the system's own state: proc, sysfs, debugfs, tracefs,
// securityfs, cgroup and cgroup2, configfs, bpf, pstore and efivarfs.
bool IsTheSystemsOwn(long type) {
  constexpr long kTypes[] = {0x9fa0,
                             0x62656572,
                             0x64626720,
                             0x74726163,
                             0x73636673,
                             0x27e0eb,
                             0x63677270,
                             0x62656570,
                             0xcafe4a11,
                             0x6165676c,
                             static_cast<long>(0xde5e81e4)};
  return std::find(std::begin(kTypes), std::end(kTypes), type) != std::end(kTypes);
}

// Opens path following only links of the user's own or of root's: on its last part, or
// (wholePath) anywhere on it. Returns the descriptor, or -1 with errno set; throws Failure for
// a link of another user's.
int OpenFollowingOwnLinks(const std::string& path, int flags, bool wholePath) {
  constexpr std::string_view kWhat = "Cannot read";
  constexpr int kMostLinks = 40;
  linux_api::WalkedFolder folder;
  if (wholePath) {
    folder =
        linux_api::OpenFolderSafely(FolderOf(path), linux_api::MissingFolders::kFail, kWhat, path);
  } else {
    folder.fd.Reset(OpenRetrying(FolderOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    folder.path = FolderOf(path);
    if (!folder.fd) return -1;
  }
  std::string name = LastPartOf(path);
  for (int links = 0;; ++links) {
    const int fd = OpenAtRetrying(folder.fd.get(), name.c_str(), flags | O_NOFOLLOW);
    const int error = errno;
    struct stat st {};
    if (fd >= 0 || error != ELOOP ||
        ::fstatat(folder.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(st.st_mode) || links == kMostLinks) {
      folder.fd.Reset();
      errno = error;
      return fd;
    }
    if (!linux_api::MayFollowLinkOf(st.st_uid)) {
      linux_api::RefuseLink(kWhat, path, links == 0 ? path : linux_api::Joined(folder.path, name),
                            st.st_uid);
    }
    const std::string target = linux_api::LinkTarget(folder.fd.get(), name, kWhat, path);
    folder = linux_api::OpenFolderSafely(FolderOf(target), linux_api::MissingFolders::kFail, kWhat,
                                         path, &folder);
    name = LastPartOf(target);
  }
}

}  // namespace

InputFile InputFile::Open(const std::string& path, std::chrono::milliseconds writerWait,
                          Links links) {
  // Non-blocking, so that a pipe without a writer cannot hang the open.
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  const int fd = links == Links::kAny
                     ? OpenRetrying(path.c_str(), kFlags)
                     : OpenFollowingOwnLinks(path, kFlags, links == Links::kOwnOnThePath);
  if (fd < 0) ThrowSystem("Cannot open", path, errno);
  InputFile file(fd, path);  // closed by the file from here on, however this ends
  struct stat st {};
  if (::fstat(fd, &st) != 0) ThrowSystem("Cannot read", path, errno);
  // The system's own files tell its state in text made as it is read, not a text of anyone's
  // (their lengths say nothing of what they hold).
  struct statfs system {};
  if (::fstatfs(fd, &system) == 0 && IsTheSystemsOwn(system.f_type)) {
    throw Failure("Cannot read \"" + DisplayText(path) +
                  "\": it is one of the system's own files (/proc, /sys), not a text file");
  }
  if (S_ISFIFO(st.st_mode)) {
    // A pipe is read to its end. Until a writer comes there is nothing to read, not even
    // the end: wait for one a while, then give up rather than hang.
    struct pollfd ready {
      fd, POLLIN, 0
    };
    int polled;
    do {
      polled = ::poll(&ready, 1, static_cast<int>(writerWait.count()));
    } while (polled < 0 && errno == EINTR);
    if (polled < 0) ThrowSystem("Cannot read", path, errno);
    if (polled == 0) {
      throw Failure("Cannot read \"" + DisplayText(path) +
                    "\": it is a pipe that nothing writes to (waited " +
                    std::to_string(writerWait.count()) + " ms)");
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      ThrowSystem("Cannot read", path, errno);
    }
  } else {
#ifdef POSIX_FADV_SEQUENTIAL
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  }
  return file;
}

InputFile InputFile::StandardInput() {
  const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) ThrowSystem("Cannot read", "standard input", errno);
  return InputFile(fd, "standard input");
}

FileState InputFile::State() const {
  struct stat st {};
  if (::fstat(handle_.get(), &st) != 0) ThrowSystem("Cannot read", path_, errno);
  return StateOf(st);
}

bool InputFile::IsTerminal() const { return ::isatty(handle_.get()) == 1; }

std::size_t InputFile::Read(char* buffer, std::size_t size) {
  return linux_api::ReadFully(handle_.get(), buffer, size,
                              [&](int error) { ThrowSystem("Cannot read", path_, error); });
}

void InputFile::Rewind() {
  if (::lseek(handle_.get(), 0, SEEK_SET) != 0) ThrowSystem("Cannot read", path_, errno);
}

std::filesystem::path PathOf(std::string_view text) { return std::filesystem::path(text); }

std::string TextOf(const std::filesystem::path& path) { return path.native(); }

std::string CaseFolded(std::string_view path) { return std::string(path); }

}  // namespace kelvane::platform
