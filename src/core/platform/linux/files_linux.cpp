#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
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

// ---- InputFile ----

namespace {

std::string Joined(const std::string& folder, const std::string& name);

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
    folder.fd = OpenRetrying(FolderOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    folder.path = FolderOf(path);
    if (folder.fd < 0) return -1;
  }
  std::string name = LastPartOf(path);
  for (int links = 0;; ++links) {
    const int fd = OpenAtRetrying(folder.fd, name.c_str(), flags | O_NOFOLLOW);
    const int error = errno;
    struct stat st {};
    if (fd >= 0 || error != ELOOP ||
        ::fstatat(folder.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode) ||
        links == kMostLinks) {
      ::close(folder.fd);
      errno = error;
      return fd;
    }
    try {
      if (!linux_api::MayFollowLinkOf(st.st_uid)) {
        linux_api::RefuseLink(kWhat, path, links == 0 ? path : Joined(folder.path, name),
                              st.st_uid);
      }
      const std::string target = linux_api::LinkTarget(folder.fd, name, kWhat, path);
      linux_api::WalkedFolder next = linux_api::OpenFolderSafely(
          FolderOf(target), linux_api::MissingFolders::kFail, kWhat, path, &folder);
      ::close(std::exchange(folder.fd, next.fd));
      folder.path = std::move(next.path);
      name = LastPartOf(target);
    } catch (...) {
      ::close(folder.fd);
      throw;
    }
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
  InputFile file(fd, path);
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

bool InputFile::IsTerminal() const { return ::isatty(handle_) == 1; }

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
// characters. A long name is cut, never inside a UTF-8 character: a file system that keeps
// names as characters (exFAT) would refuse the name.
std::string TemporaryNameFor(const std::string& target) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::string name = target;
  if (name.size() > 200) {
    std::size_t cut = 200;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  std::string suffix(6, 'x');
  for (char& c : suffix) c = kLetters[random() % (sizeof kLetters - 1)];
  return "." + name + ".kelvane-" + suffix;
}

std::string Joined(const std::string& folder, const std::string& name) {
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Flushes the folder held open (O_PATH) to disk.
void FlushFolder(int folder) {
  const int fd = OpenAtRetrying(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // the rename is done; only its durability is at stake
  (void)::fsync(fd);
  ::close(fd);
}

// The immutable and append-only marks (chattr +i, +a) of name in folder ("" for the folder
// itself), as far as the file system tells them.
struct Marks {
  bool immutable = false;
  bool appendOnly = false;
};

Marks MarksOf(int folder, const char* name) {
  struct statx look {};
  const int flags = AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT | (*name ? 0 : AT_EMPTY_PATH);
  if (::statx(folder, name, flags, 0, &look) != 0) return {};
  return {(look.stx_attributes & STATX_ATTR_IMMUTABLE) != 0,
          (look.stx_attributes & STATX_ATTR_APPEND) != 0};
}

// Why the user cannot make files in the folder held open, in words, or nothing.
std::string WhyNoFilesIn(int folder, const std::string& shown) {
  std::string quoted(1, '"');  // not a string sum, which GCC 12 warns about
  quoted.append(DisplayText(shown)).append(1, '"');
  struct statvfs system {};
  if (::fstatvfs(folder, &system) == 0 && (system.f_flag & ST_RDONLY) != 0) {
    return "the folder " + quoted + " is on a file system mounted read-only";
  }
  const Marks marks = MarksOf(folder, "");
  if (marks.immutable) {
    return "the folder " + quoted + " is immutable (chattr +i): nothing can be made in it";
  }
  if (::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) != 0) {
    return "you may not make files in the folder " + quoted + " (" +
           std::generic_category().message(errno) + ")";
  }
  return {};
}

// The refusal of an output whose folder lets files be added but none removed or renamed: a
// replacement (or a named temporary file) would stay there for good.
[[noreturn]] void RefuseAppendOnlyFolder(std::string_view what, const std::string& path,
                                         const std::string& folderPath) {
  throw Failure(std::string(what) + " \"" + DisplayText(path) + "\": its folder \"" +
                DisplayText(folderPath) +
                "\" is append-only (chattr +a): a file can be added there, but none can be "
                "replaced or removed.");
}

// The failure of an output at path for a system error, with its cause in words where the
// error alone says little ("Operation not permitted").
[[noreturn]] void ThrowOutputError(std::string_view what, const std::string& path, int folder,
                                   const std::string& folderPath, int error) {
  if (error == EROFS || error == EACCES || error == EPERM) {
    const std::string why = WhyNoFilesIn(folder, folderPath);
    if (!why.empty()) {
      throw Failure(std::string(what) + " \"" + DisplayText(path) + "\": " + why + ".");
    }
  }
  ThrowSystem(what, path, error);
}

bool IsPrivilegedAttribute(std::string_view name) {
  return name.rfind("security.", 0) == 0 || name.rfind("trusted.", 0) == 0;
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

namespace {

constexpr std::string_view kCannotOpen = "Cannot open output file";
// The file system types (statfs) whose journals keep the order of their changes.
constexpr long kExt4Magic = 0xEF53;  // ext2, ext3 and ext4 share it
constexpr long kXfsMagic = 0x58465342;

// The spelling of name that the folder lists, on a file system that ignores letter case
// and gives each spelling a number of its own (FUSE): a replaced file keeps its own name,
// not the one typed. name itself where it is listed, or where no one spelling is.
std::string ListedSpelling(int folder, const std::string& name) {
  const int fd = OpenAtRetrying(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return name;
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    ::close(fd);
    return name;
  }
  const std::string folded = linux_api::Folded(name);
  std::string found;
  int others = 0;
  while (const dirent* entry = ::readdir(listing)) {
    if (entry->d_name == name) {
      found = name;
      others = 0;
      break;
    }
    if (linux_api::Folded(entry->d_name) == folded) {
      found = entry->d_name;
      ++others;
    }
  }
  ::closedir(listing);
  return others <= 1 && !found.empty() ? found : name;
}

}  // namespace

void ReplacementFile::LookAt(const std::string& path, bool makeFolders, bool forecast) {
  constexpr int kMostLinks = 40;
  shownPath_ = path;
  targetPath_ = path;
  const linux_api::MissingFolders missing = !makeFolders ? linux_api::MissingFolders::kFail
                                            : forecast   ? linux_api::MissingFolders::kStop
                                                         : linux_api::MissingFolders::kMake;
  linux_api::WalkedFolder folder =
      linux_api::OpenFolderSafely(FolderOf(path), missing, kCannotOpen, path, nullptr, &madeIn_);
  folder_ = folder.fd;  // closed by the file from here on, however this ends
  std::string name = LastPartOf(path);
  if (name.empty() || name == "." || name == "..") {
    throw Failure(std::string(kCannotOpen) + " \"" + DisplayText(path) + "\": it names a folder");
  }
  struct stat st {};
  bool exists = false;
  for (int links = 0; folder.whole; ++links) {
    if (::fstatat(folder_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) ThrowSystem(kCannotOpen, path, errno);
      break;  // a new output
    }
    exists = !S_ISLNK(st.st_mode);
    if (exists) break;
    // Anyone who may add entries to the folder can plant a link: it is followed only when
    // it is the user's own or root's, as the system's protected links are in shared folders.
    // The output's own name is told as it was given; a link it leads to by where it is.
    const std::string link = links == 0 ? path : Joined(folder.path, name);
    if (!linux_api::MayFollowLinkOf(st.st_uid)) {
      linux_api::RefuseLink(kCannotOpen, path, link, st.st_uid);
    }
    if (links == kMostLinks) ThrowSystem(kCannotOpen, path, ELOOP);
    const std::string target = linux_api::LinkTarget(folder_, name, kCannotOpen, path);
    // The link's folder is walked to by the same rule, from the folder the link is in.
    linux_api::WalkedFolder next;
    try {
      next = linux_api::OpenFolderSafely(FolderOf(target), linux_api::MissingFolders::kFail,
                                         kCannotOpen, path, &folder);
    } catch (const linux_api::WalkFailure& failure) {
      if (failure.error() != ENOENT && failure.error() != ENOTDIR) throw;
      throw Failure(std::string(kCannotOpen) + " \"" + DisplayText(path) + "\": \"" +
                    DisplayText(link) + "\" is a symbolic link to \"" + DisplayText(target) +
                    "\", whose folder does not exist.");
    }
    ::close(std::exchange(folder_, next.fd));
    folder = std::move(next);
    name = LastPartOf(target);
  }
  targetName_ = name;
  targetPath_ = Joined(folder.path, name);

  struct statfs system {};
  if (::fstatfs(folder_, &system) == 0) {
    fuse_ = system.f_type == linux_api::kFuseMagic;
    orderedJournal_ = system.f_type == kExt4Magic || system.f_type == kXfsMagic;
  }
  if (exists) {
    // Looked at, never opened: opening a pipe for writing wakes its reader, and a device
    // opened for writing may act on it.
    if (!S_ISREG(st.st_mode)) {
      throw Failure(std::string(kCannotOpen) + " \"" + DisplayText(path) + "\": it is " +
                    linux_api::KindInWords(st.st_mode) + ", not a file");
    }
    // The system refuses to rename over such a file only once the whole output is written.
    const Marks marks = MarksOf(folder_, name.c_str());
    if (marks.immutable || marks.appendOnly) {
      throw Failure(std::string(kCannotOpen) + " \"" + DisplayText(path) + "\": it is " +
                    (marks.immutable ? "immutable (chattr +i)" : "append-only (chattr +a)") +
                    ", so it cannot be replaced.");
    }
    if (::faccessat(folder_, name.c_str(), W_OK, AT_EACCESS) != 0) {
      ThrowOutputError(kCannotOpen, path, folder_, folder.path, errno);
    }
    if (fuse_) {
      targetName_ = ListedSpelling(folder_, name);
      targetPath_ = Joined(folder.path, targetName_);
    }
    replaces_ = true;
    target_ = StateOf(st);
    permissions_ = st.st_mode & 07777;
    owner_ = st.st_uid;
    group_ = st.st_gid;
  }
  // A folder that lets files be added but never removed or renamed would keep what a
  // replacement leaves there (and a named temporary file) for good: nothing is begun there.
  // A new output is linked in by name, which such a folder allows.
  if (MarksOf(folder_, "").appendOnly && (replaces_ || !UnnamedFilesAvailable())) {
    RefuseAppendOnlyFolder(kCannotOpen, path, folder.path);
  }
  if (forecast) {
    const std::string why = WhyNoFilesIn(folder_, folder.path);
    if (!why.empty()) {
      throw Failure(std::string(kCannotOpen) + " \"" + DisplayText(path) + "\": " + why + ".");
    }
  }
}

std::string ReplacementFile::RefusalOf(const std::string& path, bool makeFolders) {
  try {
    ReplacementFile file;
    file.LookAt(path, makeFolders, /*forecast=*/true);
    return {};
  } catch (const Failure& failure) {
    return failure.what();
  }
}

ReplacementFile ReplacementFile::Open(const std::string& path, bool makeFolders) {
  ReplacementFile file;
  file.LookAt(path, makeFolders, /*forecast=*/false);
  const std::string folderPath = FolderOf(file.targetPath_);
  if (UnnamedFilesAvailable()) {
    // The mode asked for is that of a new file, less the umask and as the folder's default
    // access list says: the temporary file shows the usual permissions of a new file.
    const int fd = OpenAtRetrying(file.folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      file.handle_ = fd;
      return file;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      ThrowOutputError(kCannotOpen, path, file.folder_, folderPath, errno);
    }
    if (MarksOf(file.folder_, "").appendOnly) {
      RefuseAppendOnlyFolder(kCannotOpen, path, folderPath);
    }
  }
  // A new output is made as an open would make it (the umask and the folder's default access
  // list decide); one that replaces a file stays private until it takes that file's
  // permissions when sealed.
  const mode_t mode = file.replaces_ ? 0600 : 0666;
  for (int attempt = 0;; ++attempt) {
    const std::string temporary = TemporaryNameFor(file.targetName_);
    int fd = -1;
    const long slot = linux_api::MakeTemporaryFile(file.folder_, temporary, [&] {
      fd = OpenAtRetrying(file.folder_, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          mode);
      return fd >= 0;
    });
    if (fd >= 0) {
      file.handle_ = fd;
      file.temporaryPath_ = temporary;
      file.slot_ = slot;
      return file;
    }
    if (errno != EEXIST || attempt > 100) {
      ThrowOutputError(kCannotOpen, path, file.folder_, folderPath, errno);
    }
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
  if (replaced_ >= 0) ::close(std::exchange(replaced_, -1));
  for (const int made : madeIn_) ::close(made);
  madeIn_.clear();
  return note;
}

void ReplacementFile::Write(const char* data, std::size_t size) {
  WriteFully(handle_, data, size,
             [&](int error) { ThrowSystem("Cannot write output file", shownPath_, error); });
  // Every output is flushed to disk before it takes its name: its writing out starts as it
  // is written, while the text is still being read, rather than all of it at the flush. A
  // hint only: a failure here is no failure.
  written_ += size;
  if (written_ - writtenOut_ >= kWriteOutEvery) {
    (void)::sync_file_range(handle_, static_cast<off_t>(writtenOut_),
                            static_cast<off_t>(written_ - writtenOut_), SYNC_FILE_RANGE_WRITE);
    writtenOut_ = written_;
  }
}

void ReplacementFile::CopyFrom(const InputFile& input) {
  // A file system that shares blocks makes the copy without copying anything.
  if (::ioctl(handle_, FICLONE, input.handle_) == 0) {
    struct stat st {};
    if (::fstat(handle_, &st) == 0) written_ = writtenOut_ = static_cast<std::uint64_t>(st.st_size);
    return;
  }
  // The parts that hold data, one after the other; the holes between them stay holes.
  struct stat st {};
  if (::fstat(input.handle_, &st) != 0) ThrowSystem("Cannot read", input.path_, errno);
  const off_t end = st.st_size;
  bool buffered = false;
  std::vector<char> buffer;
  for (off_t from = 0; from < end;) {
    off_t data = ::lseek(input.handle_, from, SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) break;  // nothing but a hole to the end
      data = from;                // no way to tell: all of it is data
    }
    off_t hole = ::lseek(input.handle_, data, SEEK_HOLE);
    if (hole < 0 || hole > end) hole = end;
    off_t at = data;
    while (at < hole && !buffered) {
      off_t to = at;
      const ssize_t n = ::copy_file_range(input.handle_, &at, handle_, &to,
                                          static_cast<std::size_t>(hole - at), 0);
      if (n > 0) continue;
      if (n == 0) break;  // the file ended early: the check after the copy tells
      if (errno == EINTR) continue;
      if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP &&
          errno != EBADF) {
        ThrowSystem("Cannot write output file", shownPath_, errno);
      }
      buffered = true;  // refused by the system or the file systems: through a buffer
    }
    if (buffered) {
      buffer.resize(std::size_t{1} << 18);
      while (at < hole) {
        const ssize_t n = ::pread(input.handle_, buffer.data(),
                                  std::min<std::size_t>(buffer.size(), hole - at), at);
        if (n > 0) {
          WriteFully(handle_, buffer.data(), static_cast<std::size_t>(n), [&](int error) {
            ThrowSystem("Cannot write output file", shownPath_, error);
          });
          at += n;
          if (::lseek(handle_, at, SEEK_SET) < 0) {
            ThrowSystem("Cannot write output file", shownPath_, errno);
          }
        } else if (n == 0) {
          break;
        } else if (errno != EINTR) {
          ThrowSystem("Cannot read", input.path_, errno);
        }
      }
    }
    from = std::max(hole, at);
  }
  // A hole at the end is the file's length without data.
  if (::ftruncate(handle_, end) != 0) ThrowSystem("Cannot write output file", shownPath_, errno);
  written_ = static_cast<std::uint64_t>(end);
}

void ReplacementFile::Restart() {
  if (::ftruncate(handle_, 0) != 0 || ::lseek(handle_, 0, SEEK_SET) != 0) {
    ThrowSystem("Cannot write output file", shownPath_, errno);
  }
  written_ = 0;
  writtenOut_ = 0;
}

void ReplacementFile::SetTimes(FileTime accessed, FileTime modified) {
  timespec times[2]{};
  times[0].tv_sec = static_cast<time_t>(accessed.seconds);
  times[0].tv_nsec = static_cast<long>(accessed.nanoseconds);
  times[1].tv_sec = static_cast<time_t>(modified.seconds);
  times[1].tv_nsec = static_cast<long>(modified.nanoseconds);
  if (::futimens(handle_, times) != 0) {
    ThrowSystem("Cannot set the modification time of output file", shownPath_, errno);
  }
}

bool ReplacementFile::TargetIsAsExpected(const FileState& expected) const {
  struct stat st {};
  const bool present = ::fstatat(folder_, targetName_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (!replaces_) return !present && errno == ENOENT;
  if (!present) return false;
  FileState now = StateOf(st);
  // On FUSE each spelling of a name has a number of its own: the file is told by the rest.
  if (fuse_) now.identity.inode = expected.identity.inode;
  return now == expected;
}

std::string ReplacementFile::WhatIsThere() const {
  struct stat st {};
  if (::fstatat(folder_, targetName_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return "nothing";
  if (S_ISREG(st.st_mode) && replaces_) return "a different file";
  return linux_api::KindInWords(st.st_mode);
}

namespace {

// The exact extended attributes of the replaced file: those it had copied, those it did not
// have (a default access list the new file took from its folder) taken away.
void KeepExactAttributes(int replaced, const std::string& shown, int output,
                         std::vector<std::string>& notes) {
  std::vector<std::string> kept;
  ssize_t size = ::flistxattr(replaced, nullptr, 0);
  std::vector<char> names(size > 0 ? static_cast<std::size_t>(size) : 0);
  if (size > 0) size = ::flistxattr(replaced, names.data(), names.size());
  std::vector<char> value;
  for (std::size_t at = 0; size > 0 && at < static_cast<std::size_t>(size);) {
    const std::string name(names.data() + at);
    at += name.size() + 1;
    kept.push_back(name);
    ssize_t length = ::fgetxattr(replaced, name.c_str(), nullptr, 0);
    if (length < 0) continue;
    value.resize(static_cast<std::size_t>(length));
    length = ::fgetxattr(replaced, name.c_str(), value.data(), value.size());
    if (length < 0) continue;
    if (::fsetxattr(output, name.c_str(), value.data(), static_cast<std::size_t>(length), 0) != 0) {
      if (IsPrivilegedAttribute(name) && (errno == EPERM || errno == EACCES || errno == ENOTSUP)) {
        continue;
      }
      notes.push_back("The extended attribute " + DisplayText(name) + " of \"" +
                      DisplayText(shown) +
                      "\" could not be kept: " + std::generic_category().message(errno));
    }
  }
  ssize_t ownSize = ::flistxattr(output, nullptr, 0);
  if (ownSize <= 0) return;
  std::vector<char> own(static_cast<std::size_t>(ownSize));
  ownSize = ::flistxattr(output, own.data(), own.size());
  for (std::size_t at = 0; ownSize > 0 && at < static_cast<std::size_t>(ownSize);) {
    const std::string name(own.data() + at);
    at += name.size() + 1;
    // The system's labels (security.*) are the system's to give.
    if (IsPrivilegedAttribute(name) || std::find(kept.begin(), kept.end(), name) != kept.end()) {
      continue;
    }
    if (::fremovexattr(output, name.c_str()) != 0 && errno != ENODATA) {
      notes.push_back("The output \"" + DisplayText(shown) + "\" has the extended attribute " +
                      DisplayText(name) +
                      ", which the file it replaced did not have, and it could not be taken "
                      "away: " +
                      std::generic_category().message(errno));
    }
  }
}

}  // namespace

std::vector<std::string> ReplacementFile::Seal() {
  return Guarded([&] {
    std::vector<std::string> notes;
    sealed_ = true;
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
          notes.push_back(OwnerNote(shownPath_, "owner", linux_api::NameOfUser(owner_),
                                    linux_api::NameOfUser(now.st_uid)));
        }
        if (now.st_gid != group_) {
          notes.push_back(
              OwnerNote(shownPath_, "group", NameOfGroup(group_), NameOfGroup(now.st_gid)));
        }
      }
      if (::fchmod(handle_, permissions_) != 0) {
        ThrowSystem("Cannot write output file", shownPath_, errno);
      }
      // The access list last, so that it stands exactly as it was. The replaced file is
      // opened to read its attributes; one that may be written but not read is left out.
      // It stays open for the lease that keeps it from being replaced under a writer.
      replaced_ = OpenAtRetrying(folder_, targetName_.c_str(),
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (replaced_ >= 0) {
        KeepExactAttributes(replaced_, shownPath_, handle_, notes);
        // Taking an access list away leaves its mask in the group's bits: set them again.
        if (::fchmod(handle_, permissions_) != 0) {
          ThrowSystem("Cannot write output file", shownPath_, errno);
        }
      }
    }
    if (written_ > writtenOut_) {
      (void)::sync_file_range(handle_, static_cast<off_t>(writtenOut_), 0, SYNC_FILE_RANGE_WRITE);
      writtenOut_ = written_;
    }
    return notes;
  });
}

void ReplacementFile::FlushToDisk() {
  Guarded([&] {
    // ext4 and XFS journal their changes in the order they are made, and the content's
    // written-out state (its blocks, its length) is journaled before its writing out ends:
    // once that has ended, the name it takes after cannot reach the disk without it. The
    // folder's flush after the renames (FlushFolders) then makes a whole batch durable with
    // one commit of the journal, where a flush of each file costs one each. Elsewhere
    // (btrfs keeps a file's extents apart from its name until its own flush) each file is
    // flushed.
    if (orderedJournal_) {
      constexpr unsigned kWaitForAll =
          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
      if (::sync_file_range(handle_, 0, 0, kWaitForAll) == 0) return;
      if (errno != ENOSYS && errno != EINVAL && errno != ESPIPE) {
        ThrowSystem("Cannot write output file", shownPath_, errno);
      }
    }
    if (::fsync(handle_) != 0) ThrowSystem("Cannot write output file", shownPath_, errno);
  });
}

namespace {

// Holds a read lease on an open file while the file is replaced: it cannot be taken while
// anyone has the file open for writing, and while held, an open for writing waits. A file
// system without leases (or a file of another owner's, for a user) is not checked.
class ReadLease {
 public:
  ReadLease(int fd, const std::string& shown) : fd_(fd) {
    // A lease's break is told by a signal, SIGIO unless another is named: one whose default
    // is to be ignored, so that a writer that comes while it is held ends nothing.
    (void)::fcntl(fd_, F_SETSIG, SIGURG);
    if (::fcntl(fd_, F_SETLEASE, F_RDLCK) == 0) {
      held_ = true;
    } else if (errno == EAGAIN) {
      throw Failure("\"" + DisplayText(shown) +
                    "\" is open for writing in another program (a log being written?), so it "
                    "was not replaced: what that program writes after the rewrite would be "
                    "lost. Its output was not put in place, and the file is kept as it is.");
    }
  }
  ~ReadLease() {
    if (held_) (void)::fcntl(fd_, F_SETLEASE, F_UNLCK);
  }
  ReadLease(const ReadLease&) = delete;
  ReadLease& operator=(const ReadLease&) = delete;

 private:
  int fd_;
  bool held_ = false;
};

}  // namespace

void ReplacementFile::PutInPlace(const FileState& expected) {
  Guarded([&] {
    if (!sealed_) throw Failure("The output \"" + DisplayText(shownPath_) + "\" was not sealed.");
    // A folder made append-only since the output was opened would keep a replacement's
    // temporary name for good.
    if ((replaces_ || !temporaryPath_.empty()) && MarksOf(folder_, "").appendOnly) {
      RefuseAppendOnlyFolder("Cannot replace output file", shownPath_, FolderOf(targetPath_));
    }
    std::optional<ReadLease> lease;
    if (replaced_ >= 0) lease.emplace(replaced_, shownPath_);
    bool checked = false;
    if (temporaryPath_.empty()) {
      const std::string self = "/proc/self/fd/" + std::to_string(handle_);
      if (!replaces_) {
        // Linking fails if anything appeared at the path meanwhile: nothing is replaced.
        if (::linkat(AT_FDCWD, self.c_str(), folder_, targetName_.c_str(), AT_SYMLINK_FOLLOW) !=
            0) {
          const int error = errno;
          if (error == EEXIST) CheckTargetUnchanged(expected);
          ThrowOutputError("Cannot write output file", shownPath_, folder_, FolderOf(targetPath_),
                           error);
        }
      } else {
        // The one moment the output has a name of its own: it is linked under a temporary
        // name and renamed over the file at once. The target is looked at first, so that
        // nothing but the rename stands between the two: a run killed right there leaves
        // the complete output under the temporary name, since no call links an unnamed file
        // over an existing one.
        CheckTargetUnchanged(expected);
        checked = true;
        for (int attempt = 0;; ++attempt) {
          const std::string name = TemporaryNameFor(targetName_);
          const long slot = linux_api::MakeTemporaryFile(folder_, name, [&] {
            return ::linkat(AT_FDCWD, self.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
          });
          if (slot != -2) {
            temporaryPath_ = name;
            slot_ = slot;
            break;
          }
          if (errno != EEXIST || attempt > 100) {
            ThrowOutputError("Cannot write output file", shownPath_, folder_, FolderOf(targetPath_),
                             errno);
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
          ThrowOutputError("Cannot replace output file", shownPath_, folder_, FolderOf(targetPath_),
                           errno);
        }
      } else if (::renameat2(folder_, temporary, folder_, target, RENAME_NOREPLACE) != 0) {
        const int error = errno;
        if (error == EEXIST) CheckTargetUnchanged(expected);
        if (error != EINVAL) {
          ThrowOutputError("Cannot replace output file", shownPath_, folder_, FolderOf(targetPath_),
                           error);
        }
        // A file system that cannot refuse to replace: look, then rename.
        CheckTargetUnchanged(expected);
        if (::renameat(folder_, temporary, folder_, target) != 0) {
          ThrowOutputError("Cannot replace output file", shownPath_, folder_, FolderOf(targetPath_),
                           errno);
        }
      }
      temporaryPath_.clear();
      linux_api::ForgetTemporaryFile(std::exchange(slot_, -1));
    }
    placed_ = true;
    done_ = true;
    const int fd = std::exchange(handle_, -1);
    if (::close(fd) != 0) ThrowSystem("Cannot write output file", shownPath_, errno);
  });
}

void ReplacementFile::FlushFolders(FolderFlushes& folders) {
  if (placed_ && folder_ >= 0) {
    for (const int made : madeIn_) folders.Add(made);
    folders.Add(folder_);
  }
  (void)Discard();  // closes the folders; the output is in place
}

void FolderFlushes::Add(NativeHandle folder) {
  struct stat st {};
  if (::fstat(folder, &st) != 0) return;
  const FileIdentity identity{static_cast<std::uint64_t>(st.st_dev),
                              static_cast<std::uint64_t>(st.st_ino)};
  for (const auto& [known, fd] : folders_) {
    if (known == identity) return;
  }
  const int own = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (own >= 0) folders_.emplace_back(identity, own);
}

void FolderFlushes::FlushAll() {
  for (const auto& [identity, fd] : folders_) {
    FlushFolder(fd);
    ::close(fd);
  }
  folders_.clear();
}

FolderFlushes::~FolderFlushes() {
  for (const auto& [identity, fd] : folders_) ::close(fd);
}

std::filesystem::path PathOf(std::string_view text) { return std::filesystem::path(text); }

std::string TextOf(const std::filesystem::path& path) { return path.native(); }

std::string CaseFolded(std::string_view path) { return std::string(path); }

}  // namespace kelvane::platform
