// The output's first steps: its path looked at, its temporary file made, its content written.
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/error_trap.h"
#include "base/paths.h"
#include "platform/files.h"
#include "platform/linux/linux_support.h"
#include "platform/linux/replacement_linux.h"

namespace kelvane::platform {
namespace linux_api {

bool UnnamedFilesAvailable() {
  const char* named = std::getenv("KELVANE_NAMED_TEMPORARY_FILES");
  if (named != nullptr && *named != '\0') return false;
  static const bool procMounted = ::access("/proc/self/fd", X_OK) == 0;
  return procMounted;
}

std::string NameBeside(const std::string& target, std::string_view prefix, std::string_view infix) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::string name(prefix);
  if (target.size() > 200) {
    std::size_t cut = 200;
    while (cut > 0 && (static_cast<unsigned char>(target[cut]) & 0xC0) == 0x80) --cut;
    name.append(target, 0, cut);
  } else {
    name.append(target);
  }
  name.append(infix);
  for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
  return name;
}

std::string TemporaryNameFor(const std::string& target) {
  return NameBeside(target, ".", ".kelvane-");
}

void FlushFolder(int folder) {
  const OwnedHandle fd(OpenAtRetrying(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) (void)::fsync(fd.get());  // else the rename is done; only its durability is at stake
}

Marks MarksOf(int folder, const char* name) {
  struct statx look {};
  const int flags = AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT | (*name ? 0 : AT_EMPTY_PATH);
  if (::statx(folder, name, flags, 0, &look) != 0) return {};
  return {(look.stx_attributes & STATX_ATTR_IMMUTABLE) != 0,
          (look.stx_attributes & STATX_ATTR_APPEND) != 0};
}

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

void RefuseAppendOnlyFolder(std::string_view what, const std::string& path,
                            const std::string& folderPath) {
  throw Failure(std::string(what) + " \"" + DisplayText(path) + "\": its folder \"" +
                DisplayText(folderPath) +
                "\" is append-only (chattr +a): a file can be added there, but none can be "
                "replaced or removed.");
}

void ThrowOutputError(std::string_view what, const std::string& path, int folder,
                      const std::string& folderPath, int error) {
  if (error == EROFS || error == EACCES || error == EPERM) {
    const std::string why = WhyNoFilesIn(folder, folderPath);
    if (!why.empty()) {
      throw Failure(std::string(what) + " \"" + DisplayText(path) + "\": " + why + ".");
    }
  }
  ThrowSystem(what, path, error);
}

}  // namespace linux_api

using linux_api::FolderOf;
using linux_api::Joined;
using linux_api::kCannotOpen;
using linux_api::LastPartOf;
using linux_api::Marks;
using linux_api::MarksOf;
using linux_api::OpenAtRetrying;
using linux_api::RefuseAppendOnlyFolder;
using linux_api::StateOf;
using linux_api::TemporaryNameFor;
using linux_api::ThrowOutputError;
using linux_api::ThrowSystem;
using linux_api::UnnamedFilesAvailable;
using linux_api::WhyNoFilesIn;

namespace {

// The spelling of name that the folder lists, on a file system that ignores letter case
// and gives each spelling a number of its own (FUSE): a replaced file keeps its own name,
// not the one typed. name itself where it is listed, or where no one spelling is.
std::string ListedSpelling(int folder, const std::string& name) {
  OwnedHandle fd(OpenAtRetrying(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return name;
  DIR* listing = ::fdopendir(fd.get());
  if (listing == nullptr) return name;
  fd.Release();  // the listing's now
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
  std::string name = LastPartOf(path);
  if (name.empty() || name == "." || name == "..") {
    throw Failure(std::string(kCannotOpen) + " \"" + DisplayText(path) + "\": it names a folder");
  }
  struct stat st {};
  bool exists = false;
  for (int links = 0; folder.whole; ++links) {
    if (::fstatat(folder.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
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
    const std::string target = linux_api::LinkTarget(folder.fd.get(), name, kCannotOpen, path);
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
    folder = std::move(next);
    name = LastPartOf(target);
  }
  targetName_ = name;
  targetPath_ = Joined(folder.path, name);
  folder_ = std::move(folder.fd);  // everything from here on is done relative to it

  struct statfs system {};
  if (::fstatfs(folder_.get(), &system) == 0) {
    fuse_ = system.f_type == linux_api::kFuseMagic;
    orderedJournal_ = linux_api::JournalKeepsOrder(folder_.get(), system.f_type);
    mostWaiting_ = linux_api::MostOutputsWaiting(folder_.get(), system.f_type);
  }
  if (exists) {
    // Looked at, never opened: opening a pipe for writing wakes its reader, and a device
    // opened for writing may act on it.
    if (!S_ISREG(st.st_mode)) {
      throw Failure(std::string(kCannotOpen) + " \"" + DisplayText(path) + "\": it is " +
                    linux_api::KindInWords(st.st_mode) + ", not a file");
    }
    // The system refuses to rename over such a file only once the whole output is written.
    const Marks marks = MarksOf(folder_.get(), name.c_str());
    if (marks.immutable || marks.appendOnly) {
      throw Failure(std::string(kCannotOpen) + " \"" + DisplayText(path) + "\": it is " +
                    (marks.immutable ? "immutable (chattr +i)" : "append-only (chattr +a)") +
                    ", so it cannot be replaced.");
    }
    if (::faccessat(folder_.get(), name.c_str(), W_OK, AT_EACCESS) != 0) {
      ThrowOutputError(kCannotOpen, path, folder_.get(), folder.path, errno);
    }
    if (fuse_) {
      targetName_ = ListedSpelling(folder_.get(), name);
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
  if (MarksOf(folder_.get(), "").appendOnly && (replaces_ || !UnnamedFilesAvailable())) {
    RefuseAppendOnlyFolder(kCannotOpen, path, folder.path);
  }
  if (forecast) {
    const std::string why = WhyNoFilesIn(folder_.get(), folder.path);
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
  if (file.replaces_) {
    // Opened to read its attributes when sealed, and held for its lease from now on. One that
    // may be written but not read is left out.
    file.replaced_.Reset(OpenAtRetrying(file.folder_.get(), file.targetName_.c_str(),
                                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    file.WatchForWriters();
  }
  if (UnnamedFilesAvailable()) {
    // The mode asked for is that of a new file, less the umask and as the folder's default
    // access list says: the temporary file shows the usual permissions of a new file.
    file.handle_.Reset(
        OpenAtRetrying(file.folder_.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (file.handle_) return file;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      ThrowOutputError(kCannotOpen, path, file.folder_.get(), folderPath, errno);
    }
    if (MarksOf(file.folder_.get(), "").appendOnly) {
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
    const long slot = linux_api::MakeTemporaryFile(file.folder_.get(), temporary, [&] {
      fd = OpenAtRetrying(file.folder_.get(), temporary.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      return fd >= 0;
    });
    if (fd >= 0) {
      file.handle_.Reset(fd);
      file.temporaryPath_ = temporary;
      file.slot_ = slot;
      return file;
    }
    if (errno != EEXIST || attempt > 100) {
      ThrowOutputError(kCannotOpen, path, file.folder_.get(), folderPath, errno);
    }
  }
}

std::string ReplacementFile::Discard() noexcept {
  std::string note;
  if (!done_) {
    done_ = true;
    handle_.Reset();
    if (!temporaryPath_.empty() && ::unlinkat(folder_.get(), temporaryPath_.c_str(), 0) != 0 &&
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
  if (!replacedAt_.empty()) {
    try {
      Settle();
    } catch (...) {
      // kept where a writer came to it; Settle's callers tell it
    }
  }
  folder_.Reset();
  replaced_.Reset();
  outputWatch_.Reset();
  madeIn_.clear();
  return note;
}

void ReplacementFile::Write(const char* data, std::size_t size) {
  linux_api::WriteFully(handle_.get(), data, size, [&](int error) {
    ThrowSystem("Cannot write output file", shownPath_, error);
  });
  // Every output is flushed to disk before it takes its name: its writing out starts as it
  // is written, while the text is still being read, rather than all of it at the flush. A
  // hint only: a failure here is no failure.
  written_ += size;
  if (written_ - writtenOut_ >= kWriteOutEvery) {
    (void)::sync_file_range(handle_.get(), static_cast<off_t>(writtenOut_),
                            static_cast<off_t>(written_ - writtenOut_), SYNC_FILE_RANGE_WRITE);
    writtenOut_ = written_;
  }
}

void ReplacementFile::CopyFrom(const InputFile& input) {
  // A file system that shares blocks makes the copy without copying anything.
  if (::ioctl(handle_.get(), FICLONE, input.handle_.get()) == 0) {
    struct stat st {};
    if (::fstat(handle_.get(), &st) == 0)
      written_ = writtenOut_ = static_cast<std::uint64_t>(st.st_size);
    return;
  }
  // The parts that hold data, one after the other; the holes between them stay holes.
  struct stat st {};
  if (::fstat(input.handle_.get(), &st) != 0) ThrowSystem("Cannot read", input.path_, errno);
  const off_t end = st.st_size;
  bool buffered = false;
  std::vector<char> buffer;
  for (off_t from = 0; from < end;) {
    off_t data = ::lseek(input.handle_.get(), from, SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) break;  // nothing but a hole to the end
      data = from;                // no way to tell: all of it is data
    }
    off_t hole = ::lseek(input.handle_.get(), data, SEEK_HOLE);
    if (hole < 0 || hole > end) hole = end;
    off_t at = data;
    while (at < hole && !buffered) {
      off_t to = at;
      const ssize_t n = ::copy_file_range(input.handle_.get(), &at, handle_.get(), &to,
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
        const ssize_t n = ::pread(input.handle_.get(), buffer.data(),
                                  std::min<std::size_t>(buffer.size(), hole - at), at);
        if (n > 0) {
          linux_api::WriteFully(
              handle_.get(), buffer.data(), static_cast<std::size_t>(n),
              [&](int error) { ThrowSystem("Cannot write output file", shownPath_, error); });
          at += n;
          if (::lseek(handle_.get(), at, SEEK_SET) < 0) {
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
  if (::ftruncate(handle_.get(), end) != 0)
    ThrowSystem("Cannot write output file", shownPath_, errno);
  written_ = static_cast<std::uint64_t>(end);
}

void ReplacementFile::Restart() {
  if (::ftruncate(handle_.get(), 0) != 0 || ::lseek(handle_.get(), 0, SEEK_SET) != 0) {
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
  if (::futimens(handle_.get(), times) != 0) {
    ThrowSystem("Cannot set the modification time of output file", shownPath_, errno);
  }
}

}  // namespace kelvane::platform
