#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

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

namespace {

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

}  // namespace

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

bool IsPathTooLong(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) != 0 && errno == ENAMETOOLONG;
}

// ---- InputFile ----

InputFile InputFile::Open(const std::string& path, std::chrono::milliseconds writerWait) {
  // Non-blocking, so that a pipe without a writer cannot hang the open.
  const int fd = OpenRetrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) ThrowSystem("Cannot open", path, errno);
  InputFile file(fd, path);
  struct stat st {};
  if (::fstat(fd, &st) != 0) ThrowSystem("Cannot read", path, errno);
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
  return ReadFully(handle_, buffer, size,
                   [&](int error) { ThrowSystem("Cannot read", path_, error); });
}

void InputFile::Rewind() {
  if (::lseek(handle_, 0, SEEK_SET) != 0) ThrowSystem("Cannot read", path_, errno);
}

// ---- How outputs are made ----

namespace {

// Files without a name need the system's view of open files to be given one at the end;
// a test can ask for named temporary files, the way taken where the system has neither.
bool UnnamedFilesAvailable() {
  const char* named = std::getenv("KELVANE_NAMED_TEMPORARY_FILES");
  if (named != nullptr && *named != '\0') return false;
  static const bool procMounted = ::access("/proc/self/fd", X_OK) == 0;
  return procMounted;
}

// A name for a temporary file beside the file named target: ".NAME.kelvane-" and six random
// characters.
std::string TemporaryNameFor(const std::string& target) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::string name = target;
  if (name.size() > 200) name.resize(200);
  std::string suffix(6, 'x');
  for (char& c : suffix) c = kLetters[random() % (sizeof kLetters - 1)];
  return "." + name + ".kelvane-" + suffix;
}

std::string Joined(const std::string& folder, const std::string& name) {
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

void SyncFolder(int folder) {
  const int fd = OpenAtRetrying(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // the rename is done; only its durability is at stake
  (void)::fsync(fd);
  ::close(fd);
}

bool IsPrivilegedAttribute(std::string_view name) {
  return name.rfind("security.", 0) == 0 || name.rfind("trusted.", 0) == 0;
}

// Copies the extended attributes of the file from (open to read them), its access lists
// among them, onto the open file to. What cannot be copied is told in notes; labels only
// the system may set are left to it.
void CopyExtendedAttributes(int from, const std::string& shown, int to,
                            std::vector<std::string>& notes) {
  ssize_t size = ::flistxattr(from, nullptr, 0);
  if (size <= 0) return;  // none, or a file system without them
  std::vector<char> names(static_cast<std::size_t>(size));
  size = ::flistxattr(from, names.data(), names.size());
  if (size <= 0) return;
  std::vector<char> value;
  for (std::size_t at = 0; at < static_cast<std::size_t>(size);) {
    const std::string name(names.data() + at);
    at += name.size() + 1;
    ssize_t length = ::fgetxattr(from, name.c_str(), nullptr, 0);
    if (length < 0) continue;
    value.resize(static_cast<std::size_t>(length));
    length = ::fgetxattr(from, name.c_str(), value.data(), value.size());
    if (length < 0) continue;
    if (::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(length), 0) != 0) {
      if (IsPrivilegedAttribute(name) && (errno == EPERM || errno == EACCES || errno == ENOTSUP)) {
        continue;
      }
      notes.push_back("The extended attribute " + DisplayText(name) + " of \"" +
                      DisplayText(shown) +
                      "\" could not be kept: " + std::generic_category().message(errno));
    }
  }
}

std::string NameOfGroup(unsigned id) {
  std::vector<char> buffer(16384);
  struct group entry {};
  struct group* found = nullptr;
  if (::getgrgid_r(id, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    return found->gr_name;
  }
  return std::to_string(id);
}

std::string OwnerNote(const std::string& path, std::string_view what, const std::string& wanted,
                      const std::string& now) {
  std::string note = "The output \"";
  note.append(DisplayText(path));
  note.append("\" was written, but it could not keep the ");
  note.append(what);
  note.append(" of the file it replaced (");
  note.append(DisplayText(wanted));
  note.append("): it now has ");
  note.append(DisplayText(now));
  note.append(".");
  return note;
}

}  // namespace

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

// ---- ScratchFile ----

ScratchFile ScratchFile::Create() {
  const char* given = std::getenv("TMPDIR");
  const std::string folder = given == nullptr || *given == '\0' ? "/tmp" : given;
  int fd = OpenRetrying(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::string pattern = folder + "/.kelvane-scratch-XXXXXX";
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) ScratchFile(-1, folder).Fail("create", errno);
    ::unlink(pattern.c_str());
  }
  return ScratchFile(fd, folder);
}

void ScratchFile::Fail(const char* what, int error) const {
  throw Failure(
      std::string("Cannot ") + what + " a scratch file in \"" + DisplayText(folder_) +
      "\" (the folder for temporary files, $TMPDIR): " + std::generic_category().message(error));
}

ScratchFile::ScratchFile(ScratchFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), folder_(std::move(other.folder_)) {}

ScratchFile& ScratchFile::operator=(ScratchFile&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(handle_);
    handle_ = std::exchange(other.handle_, -1);
    folder_ = std::move(other.folder_);
  }
  return *this;
}

ScratchFile::~ScratchFile() {
  if (handle_ >= 0) ::close(handle_);
}

void ScratchFile::Write(const char* data, std::size_t size) {
  WriteFully(handle_, data, size, [&](int error) { Fail("write", error); });
}

void ScratchFile::Rewind() {
  if (::lseek(handle_, 0, SEEK_SET) != 0) Fail("read", errno);
}

std::size_t ScratchFile::Read(char* buffer, std::size_t size) {
  return ReadFully(handle_, buffer, size, [&](int error) { Fail("read", error); });
}

void ScratchFile::WriteAt(std::uint64_t offset, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::pwrite(handle_, data, size, static_cast<off_t>(offset));
    if (n >= 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
      offset += static_cast<std::uint64_t>(n);
    } else if (errno != EINTR) {
      Fail("write", errno);
    }
  }
}

void ScratchFile::ReadAt(std::uint64_t offset, char* buffer, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::pread(handle_, buffer, size, static_cast<off_t>(offset));
    if (n > 0) {
      buffer += n;
      size -= static_cast<std::size_t>(n);
      offset += static_cast<std::uint64_t>(n);
    } else if (n == 0) {
      throw Failure("A scratch file ended early");
    } else if (errno != EINTR) {
      Fail("read", errno);
    }
  }
}

// ---- ReplacementFile ----

ReplacementFile ReplacementFile::Open(const std::string& path, bool makeFolders) {
  constexpr std::string_view kWhat = "Cannot open output file";
  constexpr int kMostLinks = 40;
  ReplacementFile file;
  file.targetPath_ = path;
  linux_api::WalkedFolder folder =
      linux_api::OpenFolderSafely(FolderOf(path), makeFolders, kWhat, path);
  file.folder_ = folder.fd;  // closed by the file from here on, however Open ends
  std::string name = LastPartOf(path);
  if (name.empty() || name == "." || name == "..") {
    throw Failure(std::string(kWhat) + " \"" + DisplayText(path) + "\": it names a folder");
  }
  struct stat st {};
  bool exists = false;
  for (int links = 0;; ++links) {
    if (::fstatat(file.folder_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) ThrowSystem(kWhat, path, errno);
      break;  // a new output
    }
    exists = !S_ISLNK(st.st_mode);
    if (exists) break;
    // Anyone who may add entries to the folder can plant a link: it is followed only when
    // it is the user's own or root's, as the system's protected links are in shared folders.
    if (!linux_api::MayFollowLinkOf(st.st_uid)) {
      linux_api::RefuseLink(kWhat, path, Joined(folder.path, name), st.st_uid);
    }
    if (links == kMostLinks) ThrowSystem(kWhat, path, ELOOP);
    std::string target(4096, '\0');
    const ssize_t n = ::readlinkat(file.folder_, name.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) == target.size()) {
      ThrowSystem(kWhat, path, n < 0 ? errno : ENAMETOOLONG);
    }
    target.resize(static_cast<std::size_t>(n));
    // The link's folder is walked to by the same rule, from the folder the link is in.
    linux_api::WalkedFolder next =
        linux_api::OpenFolderSafely(FolderOf(target), false, kWhat, path, &folder);
    ::close(std::exchange(file.folder_, next.fd));
    folder = std::move(next);
    name = LastPartOf(target);
  }
  file.targetName_ = name;
  file.targetPath_ = Joined(folder.path, name);

  if (exists) {
    // Looked at, never opened: opening a pipe for writing wakes its reader, and a device
    // opened for writing may act on it.
    if (!S_ISREG(st.st_mode)) {
      throw Failure(std::string(kWhat) + " \"" + DisplayText(path) + "\": it is " +
                    linux_api::KindInWords(st.st_mode) + ", not a file");
    }
    if (::faccessat(file.folder_, name.c_str(), W_OK, AT_EACCESS) != 0) {
      ThrowSystem(kWhat, path, errno);
    }
    file.replaces_ = true;
    file.target_ = StateOf(st);
    file.permissions_ = st.st_mode & 07777;
    file.owner_ = st.st_uid;
    file.group_ = st.st_gid;
  }

  if (UnnamedFilesAvailable()) {
    // The mode asked for is that of a new file, less the umask and as the folder's default
    // access list says: the temporary file shows the usual permissions of a new file.
    const int fd = OpenAtRetrying(file.folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      file.handle_ = fd;
      return file;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) ThrowSystem(kWhat, path, errno);
  }
  // A new output is made as an open would make it (the umask and the folder's default access
  // list decide); one that replaces a file stays private until it takes that file's
  // permissions at the commit.
  const mode_t mode = file.replaces_ ? 0600 : 0666;
  for (int attempt = 0;; ++attempt) {
    const std::string temporary = TemporaryNameFor(name);
    // Remembered before it exists, so that a signal in between cannot miss it.
    const long slot = linux_api::RememberTemporaryFile(file.folder_, temporary);
    const int fd = OpenAtRetrying(file.folder_, temporary.c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      file.handle_ = fd;
      file.temporaryPath_ = temporary;
      file.slot_ = slot;
      return file;
    }
    const int error = errno;
    linux_api::ForgetTemporaryFile(slot);
    if (error != EEXIST || attempt > 100) ThrowSystem(kWhat, path, error);
  }
}

std::string ReplacementFile::Discard() noexcept {
  std::string note;
  if (!done_) {
    done_ = true;
    if (handle_ >= 0) ::close(std::exchange(handle_, -1));
    if (!temporaryPath_.empty() && ::unlinkat(folder_, temporaryPath_.c_str(), 0) != 0 &&
        errno != ENOENT) {
      try {
        note = "Its temporary file \"" +
               DisplayText(Joined(FolderOf(targetPath_), temporaryPath_)) +
               "\" could not be removed (" + std::generic_category().message(errno) +
               ") and is left in the folder.";
      } catch (...) {
        // no memory for the note: the file is still left
      }
    }
    // Forgotten before the folder closes: the signal handler removes it through the folder.
    linux_api::ForgetTemporaryFile(std::exchange(slot_, -1));
  }
  if (folder_ >= 0) ::close(std::exchange(folder_, -1));
  return note;
}

void ReplacementFile::Write(const char* data, std::size_t size) {
  WriteFully(handle_, data, size,
             [&](int error) { ThrowSystem("Cannot write output file", targetPath_, error); });
  // An output that replaces a file is flushed when it is put in place: ext4 writes a file
  // renamed over another out at once, and an input's own file is flushed by us. Its
  // writing out starts as it is written instead, while the text is still being read,
  // rather than all of it in the rename. A hint only: a failure here is no failure.
  written_ += size;
  if (replaces_ && written_ - writtenOut_ >= kWriteOutEvery) {
    (void)::sync_file_range(handle_, static_cast<off_t>(writtenOut_),
                            static_cast<off_t>(written_ - writtenOut_), SYNC_FILE_RANGE_WRITE);
    writtenOut_ = written_;
  }
}

void ReplacementFile::CopyFrom(const InputFile& input) {
  // A file system that shares blocks makes the copy without copying anything.
  if (::ioctl(handle_, FICLONE, input.handle_) == 0) return;
  off_t from = 0;
  for (;;) {
    const ssize_t n =
        ::copy_file_range(input.handle_, &from, handle_, nullptr, std::size_t{1} << 30, 0);
    if (n > 0) continue;
    if (n == 0) return;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP &&
        errno != EBADF) {
      ThrowSystem("Cannot write output file", targetPath_, errno);
    }
    break;  // refused by the system or the file systems: through a buffer from here
  }
  std::vector<char> buffer(std::size_t{1} << 18);
  for (;;) {
    const ssize_t n = ::pread(input.handle_, buffer.data(), buffer.size(), from);
    if (n > 0) {
      Write(buffer.data(), static_cast<std::size_t>(n));
      from += n;
    } else if (n == 0) {
      return;
    } else if (errno != EINTR) {
      ThrowSystem("Cannot read", input.path_, errno);
    }
  }
}

void ReplacementFile::Restart() {
  if (::ftruncate(handle_, 0) != 0 || ::lseek(handle_, 0, SEEK_SET) != 0) {
    ThrowSystem("Cannot write output file", targetPath_, errno);
  }
  written_ = 0;
  writtenOut_ = 0;
}

void ReplacementFile::SetModifiedTime(std::int64_t modifiedNs) {
  constexpr std::int64_t kBillion = 1'000'000'000;
  timespec times[2]{};
  times[0].tv_nsec = UTIME_OMIT;  // the access time stays
  times[1].tv_sec = static_cast<time_t>(modifiedNs / kBillion);
  times[1].tv_nsec = static_cast<long>(modifiedNs % kBillion);
  if (times[1].tv_nsec < 0) {  // before 1970
    times[1].tv_nsec += kBillion;
    --times[1].tv_sec;
  }
  if (::futimens(handle_, times) != 0) {
    ThrowSystem("Cannot set the modification time of output file", targetPath_, errno);
  }
}

bool ReplacementFile::TargetIsAsExpected(const FileState& expected) const {
  struct stat st {};
  const bool present = ::fstatat(folder_, targetName_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  return replaces_ ? present && StateOf(st) == expected : !present && errno == ENOENT;
}

std::string ReplacementFile::WhatIsThere() const {
  struct stat st {};
  if (::fstatat(folder_, targetName_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return "nothing";
  if (S_ISREG(st.st_mode) && replaces_) return "a different file";
  return linux_api::KindInWords(st.st_mode);
}

std::vector<std::string> ReplacementFile::PutInPlace(bool flushToDisk, const FileState& expected) {
  std::vector<std::string> notes;
  if (replaces_) {
    // Keep the replaced file's owner where we may (only root may give a file away); the
    // permissions come after, since a change of owner clears the set-id bits.
    if (owner_ != ::geteuid() || group_ != ::getegid()) {
      // Failing that, the group alone; what is still not kept is told below.
      if (::fchown(handle_, owner_, group_) != 0 && ::fchown(handle_, -1, group_) != 0) {
      }
    }
    struct stat now {};
    if (::fstat(handle_, &now) == 0) {
      if (now.st_uid != owner_) {
        notes.push_back(OwnerNote(targetPath_, "owner", linux_api::NameOfUser(owner_),
                                  linux_api::NameOfUser(now.st_uid)));
      }
      if (now.st_gid != group_) {
        notes.push_back(
            OwnerNote(targetPath_, "group", NameOfGroup(group_), NameOfGroup(now.st_gid)));
      }
    }
    if (::fchmod(handle_, permissions_) != 0) {
      ThrowSystem("Cannot write output file", targetPath_, errno);
    }
    // The access list last, so that it stands exactly as it was. The replaced file is
    // opened to read its attributes; one that may be written but not read is left out.
    const int replaced = OpenAtRetrying(folder_, targetName_.c_str(),
                                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (replaced >= 0) {
      CopyExtendedAttributes(replaced, targetPath_, handle_, notes);
      ::close(replaced);
    }
  }
  if (flushToDisk && ::fsync(handle_) != 0) {
    ThrowSystem("Cannot write output file", targetPath_, errno);
  }

  bool checked = false;
  if (temporaryPath_.empty()) {
    const std::string self = "/proc/self/fd/" + std::to_string(handle_);
    if (!replaces_) {
      // Linking fails if anything appeared at the path meanwhile: nothing is replaced.
      if (::linkat(AT_FDCWD, self.c_str(), folder_, targetName_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        const int error = errno;
        if (error == EEXIST) CheckTargetUnchanged(expected);
        ThrowSystem("Cannot write output file", targetPath_, error);
      }
    } else {
      // The one moment the output has a name of its own: it is linked under a temporary
      // name and renamed over the file at once. The target is looked at first, so that
      // nothing but the rename stands between the two: a run killed right there leaves the
      // complete output under the temporary name, since no call links an unnamed file
      // over an existing one.
      CheckTargetUnchanged(expected);
      checked = true;
      for (int attempt = 0;; ++attempt) {
        const std::string name = TemporaryNameFor(targetName_);
        const long slot = linux_api::RememberTemporaryFile(folder_, name);
        if (::linkat(AT_FDCWD, self.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
          temporaryPath_ = name;
          slot_ = slot;
          break;
        }
        const int error = errno;
        linux_api::ForgetTemporaryFile(slot);
        if (error != EEXIST || attempt > 100) {
          ThrowSystem("Cannot write output file", targetPath_, error);
        }
      }
    }
  }
  if (!temporaryPath_.empty()) {
    const char* temporary = temporaryPath_.c_str();
    const char* target = targetName_.c_str();
    if (replaces_) {
      if (!checked) CheckTargetUnchanged(expected);
      if (::renameat(folder_, temporary, folder_, target) != 0) {
        ThrowSystem("Cannot replace output file", targetPath_, errno);
      }
    } else if (::renameat2(folder_, temporary, folder_, target, RENAME_NOREPLACE) != 0) {
      const int error = errno;
      if (error == EEXIST) CheckTargetUnchanged(expected);
      if (error != EINVAL) ThrowSystem("Cannot replace output file", targetPath_, error);
      // A file system that cannot refuse to replace: look, then rename.
      CheckTargetUnchanged(expected);
      if (::renameat(folder_, temporary, folder_, target) != 0) {
        ThrowSystem("Cannot replace output file", targetPath_, errno);
      }
    }
    temporaryPath_.clear();
    linux_api::ForgetTemporaryFile(std::exchange(slot_, -1));
  }
  done_ = true;
  const int fd = std::exchange(handle_, -1);
  const bool closed = ::close(fd) == 0;
  const int error = errno;
  if (flushToDisk) SyncFolder(folder_);
  ::close(std::exchange(folder_, -1));
  if (!closed) ThrowSystem("Cannot write output file", targetPath_, error);
  return notes;
}

std::filesystem::path PathOf(std::string_view text) { return std::filesystem::path(text); }

std::string TextOf(const std::filesystem::path& path) { return path.native(); }

std::string CaseFolded(std::string_view path) { return std::string(path); }

}  // namespace kelvane::platform
