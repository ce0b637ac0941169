// Putting an output in place: the last look at its path, the rename, the folders' flushes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error_trap.h"
#include "base/paths.h"
#include "platform/files.h"
#include "platform/linux/linux_support.h"
#include "platform/linux/replacement_linux.h"

namespace kelvane::platform {

using linux_api::FolderOf;
using linux_api::MarksOf;
using linux_api::StateOf;
using linux_api::ThrowOutputError;
using linux_api::ThrowSystem;

bool ReplacementFile::TargetIsAsExpected(const FileState& expected) const {
  struct stat st {};
  const bool present = ::fstatat(folder_.get(), targetName_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (!replaces_) return !present && errno == ENOENT;
  if (!present) return false;
  FileState now = StateOf(st);
  // On FUSE each spelling of a name has a number of its own: the file is told by the rest.
  if (fuse_) now.identity.inode = expected.identity.inode;
  return now == expected;
}

std::string ReplacementFile::WhatIsThere() const {
  struct stat st {};
  if (::fstatat(folder_.get(), targetName_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return "nothing";
  if (S_ISREG(st.st_mode) && replaces_) return "a different file";
  return linux_api::KindInWords(st.st_mode);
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
    if ((replaces_ || !temporaryPath_.empty()) && MarksOf(folder_.get(), "").appendOnly) {
      linux_api::RefuseAppendOnlyFolder("Cannot replace output file", shownPath_,
                                        FolderOf(targetPath_));
    }
    std::optional<ReadLease> lease;
    if (replaced_) lease.emplace(replaced_.get(), shownPath_);
    bool checked = false;
    if (temporaryPath_.empty()) {
      const std::string self = "/proc/self/fd/" + std::to_string(handle_.get());
      if (!replaces_) {
        // Linking fails if anything appeared at the path meanwhile: nothing is replaced.
        if (::linkat(AT_FDCWD, self.c_str(), folder_.get(), targetName_.c_str(),
                     AT_SYMLINK_FOLLOW) != 0) {
          const int error = errno;
          if (error == EEXIST) CheckTargetUnchanged(expected);
          ThrowOutputError("Cannot write output file", shownPath_, folder_.get(),
                           FolderOf(targetPath_), error);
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
          const std::string name = linux_api::TemporaryNameFor(targetName_);
          const long slot = linux_api::MakeTemporaryFile(folder_.get(), name, [&] {
            return ::linkat(AT_FDCWD, self.c_str(), folder_.get(), name.c_str(),
                            AT_SYMLINK_FOLLOW) == 0;
          });
          if (slot != -2) {
            temporaryPath_ = name;
            slot_ = slot;
            break;
          }
          if (errno != EEXIST || attempt > 100) {
            ThrowOutputError("Cannot write output file", shownPath_, folder_.get(),
                             FolderOf(targetPath_), errno);
          }
        }
      }
    }
    if (!temporaryPath_.empty()) {
      const char* temporary = temporaryPath_.c_str();
      const char* target = targetName_.c_str();
      if (replaces_) {
        if (!checked) CheckTargetUnchanged(expected);
        if (::renameat(folder_.get(), temporary, folder_.get(), target) != 0) {
          ThrowOutputError("Cannot replace output file", shownPath_, folder_.get(),
                           FolderOf(targetPath_), errno);
        }
      } else if (::renameat2(folder_.get(), temporary, folder_.get(), target, RENAME_NOREPLACE) !=
                 0) {
        const int error = errno;
        if (error == EEXIST) CheckTargetUnchanged(expected);
        if (error != EINVAL) {
          ThrowOutputError("Cannot replace output file", shownPath_, folder_.get(),
                           FolderOf(targetPath_), error);
        }
        // A file system that cannot refuse to replace: look, then rename.
        CheckTargetUnchanged(expected);
        if (::renameat(folder_.get(), temporary, folder_.get(), target) != 0) {
          ThrowOutputError("Cannot replace output file", shownPath_, folder_.get(),
                           FolderOf(targetPath_), errno);
        }
      }
      temporaryPath_.clear();
      linux_api::ForgetTemporaryFile(std::exchange(slot_, -1));
    }
    placed_ = true;
    done_ = true;
    if (!handle_.Close()) ThrowSystem("Cannot write output file", shownPath_, errno);
  });
}

void ReplacementFile::FlushFolders(FolderFlushes& folders) {
  if (placed_ && folder_) {
    for (const OwnedHandle& made : madeIn_) folders.Add(made.get());
    folders.Add(folder_.get());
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
  OwnedHandle own(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
  if (own) folders_.emplace_back(identity, std::move(own));
}

void FolderFlushes::FlushAll() {
  for (const auto& [identity, fd] : folders_) linux_api::FlushFolder(fd.get());
  folders_.clear();
}

}  // namespace kelvane::platform
