// Putting an output in place: the last look at its path, the rename, the folders' flushes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <mutex>
#include <optional>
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

using linux_api::FolderOf;
using linux_api::MarksOf;
using linux_api::OpenAtRetrying;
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

// A lease's break is told by SIGURG (F_SETSIG), whose default is to be ignored. Its handler
// lets the writer through at once, rather than after the rewriting (or the system's 45 s): the
// lease is there only to tell that a writer came, and the lease's state tells that from then
// on (F_GETLEASE says F_UNLCK, the rename is not made, and what the writer wrote stays).
extern "C" void LetTheWriterThrough(int, siginfo_t* info, void*) {
  const int saved = errno;
  if (info != nullptr && info->si_code == POLL_MSG) (void)::fcntl(info->si_fd, F_SETLEASE, F_UNLCK);
  errno = saved;
}

void ReleaseLeasesWhenBroken() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    struct sigaction old {};
    // A handler of someone else's (or an ignored signal) is left alone: the writer then waits
    // until the output is put in place or dropped.
    if (::sigaction(SIGURG, nullptr, &old) != 0 || old.sa_handler != SIG_DFL ||
        (old.sa_flags & SA_SIGINFO) != 0) {
      return;
    }
    struct sigaction action {};
    action.sa_sigaction = LetTheWriterThrough;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    ::sigaction(SIGURG, &action, nullptr);
  });
}

[[noreturn]] void RefuseForTheWriter(const std::string& shown) {
  throw Failure("\"" + DisplayText(shown) +
                "\" is open for writing in another program (a log being written?), so it "
                "was not replaced: what that program writes after the rewrite would be "
                "lost. Its output was not put in place, and the file is kept as it is.");
}

[[noreturn]] void RefuseWrittenMeanwhile(const std::string& shown) {
  throw Failure("\"" + DisplayText(shown) +
                "\" was opened for writing by another program while its output was made, so "
                "it was not replaced: what that program wrote would be lost. Its output was not "
                "put in place, and the file is kept as it is.");
}

}  // namespace

void ReplacementFile::WatchForWriters() {
  if (lease_ != Lease::kNotYet) return;
  if (!replaced_) {
    lease_ = Lease::kNone;  // a file that may be written but not read: no lease to take on it
    return;
  }
  ReleaseLeasesWhenBroken();
  (void)::fcntl(replaced_.get(), F_SETSIG, SIGURG);
  if (::fcntl(replaced_.get(), F_SETLEASE, F_RDLCK) == 0) {
    lease_ = Lease::kHeld;
  } else if (errno != EAGAIN) {
    // No leases on this file system, or a file of another owner's: a writer cannot be told.
    lease_ = Lease::kNone;
  }
}

void ReplacementFile::CheckNoWriterCame() {
  if (lease_ == Lease::kNotYet) {
    // Someone had it open for writing when the output was begun: still?
    WatchForWriters();
    if (lease_ == Lease::kNotYet) RefuseForTheWriter(shownPath_);
  }
  if (lease_ == Lease::kHeld && ::fcntl(replaced_.get(), F_GETLEASE) != F_RDLCK) {
    RefuseWrittenMeanwhile(shownPath_);
  }
}

void ReplacementFile::KeepNameOnDisk() {
  // Where no journal orders a name after the file it names, the file's count of names must
  // reach the disk before the folder entry does: a file whose count on disk is 0 is taken
  // for deleted by the check a start-up makes after a power cut, and its entry is dropped.
  if (!orderedJournal_ && ::fsync(handle_.get()) != 0) {
    ThrowSystem("Cannot write output file", shownPath_, errno);
  }
}

namespace {

// Whether a lease taken on fd was broken: another program opened the file for writing.
bool LeaseBroken(const OwnedHandle& fd) { return fd && ::fcntl(fd.get(), F_GETLEASE) != F_RDLCK; }

// Gives a file kept beside the output (name, in folder) a name of its own in plain sight,
// "NAME.kept-XXXXXX": a hidden temporary name is one the next run would take for its own
// leftover. Returns the path it has now.
std::string KeepInSight(int folder, const std::string& folderPath, const std::string& name,
                        const std::string& target) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string kept = linux_api::NameBeside(target, "", ".kept-");
    if (::renameat2(folder, name.c_str(), folder, kept.c_str(), RENAME_NOREPLACE) == 0) {
      return linux_api::Joined(folderPath, kept);
    }
    if (errno != EEXIST) break;
  }
  return linux_api::Joined(folderPath, name);
}

}  // namespace

void ReplacementFile::ReplaceByExchange(const FileState& expected) {
  const char* temporary = temporaryPath_.c_str();
  const char* target = targetName_.c_str();
  if (!handle_.Close()) ThrowSystem("Cannot write output file", shownPath_, errno);
  // The output is watched as the replaced file is: a writer that opens it once it stands at
  // the path must not lose what it writes if the output is taken back.
  if (lease_ == Lease::kHeld) {
    outputWatch_.Reset(OpenAtRetrying(folder_.get(), temporary,
                                      O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (outputWatch_ && (::fcntl(outputWatch_.get(), F_SETSIG, SIGURG) != 0 ||
                         ::fcntl(outputWatch_.get(), F_SETLEASE, F_RDLCK) != 0)) {
      outputWatch_.Reset();
    }
  }
  // Exchanged, not renamed over, where the file system can: the replaced file keeps a name
  // (the temporary one) until it is known that nothing was swapped in or written to
  // meanwhile, and is put back if something was.
  if (::renameat2(folder_.get(), temporary, folder_.get(), target, RENAME_EXCHANGE) != 0) {
    const int error = errno;
    if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) {
      ThrowOutputError("Cannot replace output file", shownPath_, folder_.get(),
                       FolderOf(targetPath_), error);
    }
    // A file system without it (FUSE, FAT): renamed over, right after the last look.
    CheckTargetUnchanged(expected);
    CheckNoWriterCame();
    if (::renameat(folder_.get(), temporary, folder_.get(), target) != 0) {
      ThrowOutputError("Cannot replace output file", shownPath_, folder_.get(),
                       FolderOf(targetPath_), errno);
    }
    return;
  }
  struct stat st {};
  const bool asExpected = ::fstatat(folder_.get(), temporary, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                          S_ISREG(st.st_mode) && StateOf(st) == expected;
  const bool writerCame = LeaseBroken(replaced_);
  if (asExpected && !writerCame) {
    replacedAt_ = temporaryPath_;
    Settle();
    return;
  }
  // Put back: the file at the path is what it was a moment ago, and the output is dropped.
  const auto keepBoth = [&](const std::string& what) {
    linux_api::ForgetTemporaryFile(std::exchange(slot_, -1));
    const std::string kept = KeepInSight(folder_.get(), FolderOf(targetPath_),
                                         std::exchange(temporaryPath_, std::string()), targetName_);
    throw Failure("\"" + DisplayText(shownPath_) + "\" " + what + " \"" + DisplayText(kept) +
                  "\": nothing that program wrote is lost.");
  };
  if (::renameat2(folder_.get(), temporary, folder_.get(), target, RENAME_EXCHANGE) != 0) {
    placed_ = true;
    keepBoth("changed while its output was put in place, and could not be put back (" +
             std::generic_category().message(errno) +
             "): the output is in place, and the file that was there is kept as");
  }
  if (LeaseBroken(outputWatch_)) {
    keepBoth(
        "was written to by another program while it was replaced, both before and after: the "
        "file is as it was, with what it wrote before, and the output, with what it wrote "
        "after, is kept as");
  }
  if (writerCame) RefuseWrittenMeanwhile(shownPath_);
  CheckTargetUnchanged(expected);  // says what is there now
  std::string changed(1, '"');     // not a string sum, which GCC 12 warns about
  changed.append(DisplayText(shownPath_))
      .append("\" changed while its output was put in place: it is kept as it is.");
  throw Failure(changed);
}

void ReplacementFile::Settle() {
  if (replacedAt_.empty()) return;
  const std::string at = std::exchange(replacedAt_, std::string());
  const long slot = std::exchange(slot_, -1);

  // A writer that found the replaced file by its name just before the exchange, and opened it
  // only after, writes to it under the temporary name: it is put back, and the output dropped,
  // unless a writer came to the output too; then both are kept. (One that opens it only after
  // it is removed is not seen: it writes to a file without a name.)
  if (LeaseBroken(replaced_)) {
    const char* target = targetName_.c_str();
    bool back = !LeaseBroken(outputWatch_) &&
                ::renameat2(folder_.get(), at.c_str(), folder_.get(), target, RENAME_EXCHANGE) == 0;
    if (back && !LeaseBroken(outputWatch_)) {
      (void)::unlinkat(folder_.get(), at.c_str(), 0);  // the output
      linux_api::ForgetTemporaryFile(slot);
      placed_ = false;
      RefuseWrittenMeanwhile(shownPath_);
    }
    linux_api::ForgetTemporaryFile(slot);
    const std::string kept = KeepInSight(folder_.get(), FolderOf(targetPath_), at, targetName_);
    throw Failure("\"" + DisplayText(shownPath_) +
                  "\" was written to by another program as its output took its place, both "
                  "before and after: " +
                  (back ? "the file is as it was, and the output, with what it wrote after, "
                        : "the output is in place, and the file as that program wrote to it ") +
                  "is kept as \"" + DisplayText(kept) + "\": nothing it wrote is lost.");
  }
  // One that cannot be removed stays, whole, under the hidden name.
  (void)::unlinkat(folder_.get(), at.c_str(), 0);
  linux_api::ForgetTemporaryFile(slot);
  replaced_.Reset();  // its lease with it
  outputWatch_.Reset();
}

bool ReplacementFile::LeftIfKilled() const { return !temporaryPath_.empty(); }

void ReplacementFile::PutInPlace(const FileState& expected) {
  if (placed_) return;  // put in place already, ahead of its batch
  Guarded([&] {
    if (!sealed_) throw Failure("The output \"" + DisplayText(shownPath_) + "\" was not sealed.");
    // A folder made append-only since the output was opened would keep a replacement's
    // temporary name for good.
    if ((replaces_ || !temporaryPath_.empty()) && MarksOf(folder_.get(), "").appendOnly) {
      linux_api::RefuseAppendOnlyFolder("Cannot replace output file", shownPath_,
                                        FolderOf(targetPath_));
    }
    if (replaces_) {
      CheckTargetUnchanged(expected);
      CheckNoWriterCame();
    }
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
        KeepNameOnDisk();
      } else {
        // The one moment the output has a name of its own: it is linked under a temporary
        // name and exchanged with the file at once, since no call links an unnamed file over
        // an existing one. A run killed right there leaves the complete output under the
        // temporary name (or, after the exchange, the replaced file).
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
        KeepNameOnDisk();
      }
    }
    if (!temporaryPath_.empty()) {
      const char* temporary = temporaryPath_.c_str();
      const char* target = targetName_.c_str();
      if (replaces_) {
        ReplaceByExchange(expected);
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
