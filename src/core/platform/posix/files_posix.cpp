#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "base/error_trap.h"
#include "platform/files.h"

namespace kelvane::platform {
namespace {

[[noreturn]] void ThrowSystem(const char* what, const std::filesystem::path& path, int error) {
  throw Failure(std::string(what) + " \"" + path.string() +
                "\": " + std::generic_category().message(error));
}

FileState StateOf(const struct stat& st) {
  FileState state;
  state.regular = S_ISREG(st.st_mode);
  state.directory = S_ISDIR(st.st_mode);
  state.size = static_cast<std::int64_t>(st.st_size);
  state.modifiedNs =
      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  state.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return state;
}

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

FileState StatPath(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) ThrowSystem("Cannot read", path, errno);
  return StateOf(st);
}

// ---- InputFile ----

InputFile InputFile::Open(const std::filesystem::path& path) {
  // Non-blocking, so that a path swapped for a pipe cannot hang the open.
  const int fd = OpenRetrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) ThrowSystem("Cannot open", path, errno);
#ifdef POSIX_FADV_SEQUENTIAL
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  return InputFile(fd, path);
}

InputFile::InputFile(InputFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(handle_);
    handle_ = std::exchange(other.handle_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

InputFile::~InputFile() {
  if (handle_ >= 0) ::close(handle_);
}

FileState InputFile::State() const {
  struct stat st {};
  if (::fstat(handle_, &st) != 0) ThrowSystem("Cannot read", path_, errno);
  return StateOf(st);
}

std::size_t InputFile::Read(char* buffer, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    const ssize_t n = ::read(handle_, buffer + filled, size - filled);
    if (n > 0) {
      filled += static_cast<std::size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      ThrowSystem("Cannot read", path_, errno);
    }
  }
  return filled;
}

void InputFile::Rewind() {
  if (::lseek(handle_, 0, SEEK_SET) != 0) ThrowSystem("Cannot read", path_, errno);
}

// ---- ReplacementFile ----

namespace {

// Tests the output path as a create-or-truncate open would, without truncating, and gives
// the state of the file there: the one the output will replace, or for a missing output a
// file created for a moment (to learn the usual permissions of a new file, 0666 less the
// umask) and removed at once, so that an interrupted run leaves no empty output behind.
struct stat ProbeOutputPath(const std::filesystem::path& path) {
  const int common = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  bool created = false;
  int probe = OpenRetrying(path.c_str(), common | O_CREAT | O_EXCL, 0666);
  if (probe >= 0) {
    created = true;
  } else if (errno == EEXIST) {
    probe = OpenRetrying(path.c_str(), common);
  }
  if (probe < 0) ThrowSystem("Cannot open output file", path, errno);
  struct stat st {};
  const int statError = ::fstat(probe, &st) == 0 ? 0 : errno;
  ::close(probe);
  if (created) ::unlink(path.c_str());
  if (statError != 0) ThrowSystem("Cannot open output file", path, statError);
  // Renaming over a device or a pipe would replace it: refuse what is not a plain file.
  if (!S_ISREG(st.st_mode)) {
    throw Failure("Cannot open output file \"" + path.string() + "\": not a regular file");
  }
  return st;
}

// The path the output is renamed to: an output reached through a symbolic link replaces
// the file the link points to.
std::filesystem::path ResolveLinkedOutput(const std::filesystem::path& path) {
  struct stat linkState {};
  if (::lstat(path.c_str(), &linkState) == 0 && S_ISLNK(linkState.st_mode)) {
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
      std::filesystem::path target = resolved;
      std::free(resolved);
      return target;
    }
  }
  return path;
}

// A new hidden file beside target, opened for writing; its handle and path.
std::pair<int, std::filesystem::path> CreateTemporaryBeside(const std::filesystem::path& target) {
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::string name = target.filename().string();
  if (name.size() > 200) name.resize(200);
  const std::string pattern = (folder / ("." + name + ".kelvane-XXXXXX")).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
  if (fd < 0) ThrowSystem("Cannot create a temporary file in", folder, errno);
  return {fd, std::filesystem::path(std::string(buffer.data()))};
}

}  // namespace

ReplacementFile ReplacementFile::Open(const std::filesystem::path& path) {
  const struct stat target = ProbeOutputPath(path);
  ReplacementFile file;
  file.targetIdentity_ = StateOf(target).identity;
  file.permissions_ = target.st_mode & 07777;
  file.owner_ = target.st_uid;
  file.group_ = target.st_gid;
  file.targetPath_ = ResolveLinkedOutput(path);
  std::tie(file.handle_, file.temporaryPath_) = CreateTemporaryBeside(file.targetPath_);
  return file;
}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)),
      targetPath_(std::move(other.targetPath_)),
      temporaryPath_(std::move(other.temporaryPath_)),
      targetIdentity_(other.targetIdentity_),
      permissions_(other.permissions_),
      owner_(other.owner_),
      group_(other.group_),
      done_(std::exchange(other.done_, true)) {}

ReplacementFile::~ReplacementFile() { Abandon(); }

void ReplacementFile::Abandon() noexcept {
  if (done_) return;
  done_ = true;
  if (handle_ >= 0) ::close(handle_);
  handle_ = -1;
  if (!temporaryPath_.empty()) ::unlink(temporaryPath_.c_str());
}

void ReplacementFile::Write(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(handle_, data, size);
    if (n >= 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (errno != EINTR) {
      ThrowSystem("Cannot write output file", targetPath_, errno);
    }
  }
}

void ReplacementFile::Commit(bool flushToDisk) {
  // Keep the replaced file's owner where we may (only root may give a file away); the
  // permissions come after, since a change of owner clears the set-id bits.
  if (owner_ != ::geteuid() || group_ != ::getegid()) {
    (void)::fchown(handle_, owner_, group_);
  }
  if (::fchmod(handle_, permissions_) != 0) {
    ThrowSystem("Cannot write output file", targetPath_, errno);
  }
  if (flushToDisk && ::fsync(handle_) != 0) {
    ThrowSystem("Cannot write output file", targetPath_, errno);
  }
  const int fd = std::exchange(handle_, -1);
  if (::close(fd) != 0) ThrowSystem("Cannot write output file", targetPath_, errno);
  if (::rename(temporaryPath_.c_str(), targetPath_.c_str()) != 0) {
    ThrowSystem("Cannot replace output file", targetPath_, errno);
  }
  done_ = true;
}

}  // namespace kelvane::platform
