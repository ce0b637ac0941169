#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error_trap.h"
#include "base/scratch.h"

namespace kelvane::platform {

// Paths are UTF-8 texts inside the program (on POSIX: the name's bytes, kept exactly). These
// give the standard library's path for one and back; a narrow string given to
// std::filesystem::path directly would be read in another code page on Windows.
std::filesystem::path PathOf(std::string_view text);
std::string TextOf(const std::filesystem::path& path);

// The form in which two paths of one file compare equal: the path itself where names tell
// letter case apart, upper case on Windows, where they do not.
std::string CaseFolded(std::string_view path);

// A handle of the system's: a descriptor on POSIX, a HANDLE's value on Windows. -1 is none
// on both (INVALID_HANDLE_VALUE).
#ifdef _WIN32
using NativeHandle = std::intptr_t;
#else
using NativeHandle = int;
#endif

// A handle of the system's with one owner, closed when its owner goes: every descriptor or
// HANDLE the platform layer keeps is one of these, so none is closed twice or never.
class OwnedHandle {
 public:
  static constexpr NativeHandle kNone = -1;
  OwnedHandle() = default;
  explicit OwnedHandle(NativeHandle handle) noexcept : handle_(handle) {}
  OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.Release()) {}
  OwnedHandle& operator=(OwnedHandle&& other) noexcept {
    Reset(other.Release());
    return *this;
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() { Reset(); }

  NativeHandle get() const noexcept { return handle_; }
  explicit operator bool() const noexcept { return handle_ != kNone; }
  // Gives the handle up to the caller, who closes it.
  NativeHandle Release() noexcept { return std::exchange(handle_, kNone); }
  // Closes the handle held, if any (a failure to close is not told), and holds handle.
  void Reset(NativeHandle handle = kNone) noexcept;
  // Closes it and tells whether the system closed it cleanly: where the last of a file's
  // writes can fail only at its close (a network file system), an output must ask.
  bool Close() noexcept;

 private:
  NativeHandle handle_ = kNone;
};

// The longest path the system takes, in bytes of the program's UTF-8 text.
#ifdef _WIN32
inline constexpr std::size_t kLongestPath = 32767 * 3;  // UTF-16 units, up to 3 bytes each
#else
inline constexpr std::size_t kLongestPath = 4096;  // PATH_MAX
#endif

// Which file a path led to, so that an output replacing its own input can be recognised.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// What kind of thing a path names. Only plain files are read in place and replaced; a pipe
// is read once to its end; the rest is refused.
enum class FileKind { kFile, kFolder, kPipe, kDevice, kSocket, kOther };

// A file's time: seconds and nanoseconds since the system's epoch (1970 on POSIX, 1601 on
// Windows). Two numbers, so that no date a file system keeps overflows one.
struct FileTime {
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;
  bool operator==(const FileTime&) const = default;
};

struct FileState {
  FileKind kind = FileKind::kOther;
  std::int64_t size = 0;
  FileTime modified;
  FileIdentity identity;
  // Not part of what makes two states one: reading a file changes its access time, and
  // another name given to a file changes nothing in it.
  FileTime accessed;
  std::uint64_t links = 1;
  bool operator==(const FileState& other) const {
    return kind == other.kind && size == other.size && modified == other.modified &&
           identity == other.identity;
  }
};

// A path that names nothing: it, or a folder on the way, is missing.
class MissingPath : public Failure {
 public:
  using Failure::Failure;
};

// The state of what path names, following links; throws MissingPath where nothing is there,
// Failure when it cannot be looked at (a path too long for the system, access refused).
FileState StatPath(const std::string& path);

// True when the system refuses to look at path because it is too long.
bool IsPathTooLong(const std::string& path);

// The path with its folder and, when it is a symbolic link, its last part resolved: two
// paths give the same answer when they reach the same file through links or doubled
// separators. Parts that do not exist are kept as written.
std::string ResolvedPath(const std::string& path);

// Tells files apart by what they are, not by how their paths are spelled: two paths get
// one key when they reach one file, through links, bind mounts, doubled separators or
// letter case that the file system ignores. Where the file system keeps no stable file
// numbers (FUSE: a USB stick's exFAT is one), the key is the file's own spelling found in its
// folder's listing. It keeps what it learns of folders: make one for a run. Safe to use
// from several threads at once.
class FileKeys {
 public:
  FileKeys();
  ~FileKeys();
  FileKeys(const FileKeys&) = delete;
  FileKeys& operator=(const FileKeys&) = delete;

  // The key of the file path reaches (links followed); empty where nothing is there.
  std::string Of(const std::string& path);
  // Whether both paths reach one file that exists.
  bool Same(const std::string& a, const std::string& b) {
    const std::string key = Of(a);
    return !key.empty() && key == Of(b);
  }
  // Where a file written to path lands, known before it exists: the key of its nearest
  // existing folder and the rest of its path with letter case folded (links of the last
  // part followed, even when they lead nowhere yet). Two paths that may come to reach one
  // file always get the same place; some that never would get it too. A folder is looked at
  // once: a run's places are all found before it writes.
  std::string PlaceOf(const std::string& path);

 private:
  struct Memory;
  std::unique_ptr<Memory> memory_;
};

// A file or pipe opened for reading from the start, in pieces.
class InputFile {
 public:
  // How long a pipe that nothing writes to yet is waited for.
  static constexpr std::chrono::milliseconds kWriterWait{10000};

  // Which symbolic links an opening follows. A file that a folder's walk or a list led to is
  // followed through a link only where the user or root owns it: anyone who may add to a
  // folder could plant a link there, to have a file copied that they may not read. A file
  // named on the command line is the user's own choice.
  enum class Links {
    kAny,
    kOwnAtTheEnd,   // the link a folder's walk found (its folders were walked, not followed)
    kOwnOnThePath,  // every link on the path (a name from a list)
  };

  // Throws Failure when it cannot be opened. A pipe is opened once something writes to it
  // (or has written and ended), or fails after writerWait; reading it then waits for the
  // writer's data and its end.
  static InputFile Open(const std::string& path, std::chrono::milliseconds writerWait = kWriterWait,
                        Links links = Links::kAny);
  // The program's standard input, as it is (a file, a pipe, a terminal).
  static InputFile StandardInput();

  InputFile(InputFile&& other) noexcept = default;
  InputFile& operator=(InputFile&& other) noexcept = default;

  FileState State() const;
  // Whether it is a terminal (a console), where a person types.
  bool IsTerminal() const;
  // Fills buffer from the current position; 0 at the end. Throws Failure on a read error.
  std::size_t Read(char* buffer, std::size_t size);
  void Rewind();

 private:
  friend class ReplacementFile;
  InputFile(NativeHandle handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  OwnedHandle handle_;
  std::string path_;
};

// Scratch storage for the rewritings, in ScratchFiles: what a reading holds beyond its bounds
// (rewrite/ is handed it by the engine).
ScratchStore& ScratchFiles();

// A file of our own for data that does not fit in memory, removed however the program
// ends: it has no name in any folder (or loses it at once where the system cannot make
// such a file).
class ScratchFile {
 public:
  // In the system's folder for temporary files ($TMPDIR, else /tmp; on Windows its own).
  // Throws Failure, naming the folder, when none can be made.
  static ScratchFile Create();

  ScratchFile(ScratchFile&& other) noexcept = default;
  ScratchFile& operator=(ScratchFile&& other) noexcept = default;

  void Write(const char* data, std::size_t size);
  void Rewind();
  std::size_t Read(char* buffer, std::size_t size);
  // At a given place, without moving the position Read and Write use.
  void WriteAt(std::uint64_t offset, const char* data, std::size_t size);
  void ReadAt(std::uint64_t offset, char* buffer, std::size_t size);

 private:
  ScratchFile(NativeHandle handle, std::string folder)
      : handle_(handle), folder_(std::move(folder)) {}
  // The failure of a read or write, naming the folder: a full one can then be told apart.
  [[noreturn]] void Fail(const char* what, int error) const;
  OwnedHandle handle_;
  std::string folder_;
};

// How many files the program may hold open at once (on POSIX its limit raised as far as the
// system lets it first): what a batch of outputs waiting to be put in place may hold.
std::size_t MostOpenFiles();

// A write past the size limit a user set for files (ulimit -f) fails with "File too large"
// and is reported for its file, where the system would otherwise end the program at once.
void LetOversizedWritesFail();

// True for the names our replacement files have while they are written (".NAME.kelvane-"
// and six characters), so that folder scans never take one for a user's file.
bool IsTemporaryFileName(std::string_view name);

// Folders whose renames are made durable together, each once (FlushAll): a batch of outputs,
// or a run that puts its outputs in place one at a time, flushes each folder once.
class FolderFlushes {
 public:
  FolderFlushes() = default;
  FolderFlushes(const FolderFlushes&) = delete;
  FolderFlushes& operator=(const FolderFlushes&) = delete;
  void FlushAll();

 private:
  friend class ReplacementFile;
  // Keeps a folder held open (its own descriptor), unless it is kept already.
  void Add(NativeHandle folder);
  std::vector<std::pair<FileIdentity, OwnedHandle>> folders_;
};

// The output file, written aside and put in place whole. Open() looks at the path without
// touching it: it refuses what is not a plain file (a folder, a device, a pipe), a file or
// folder that cannot be replaced (immutable, append-only), a symbolic link that another user
// owns anywhere on the path, and a path where no file could be created. The output's folder
// is held open from then on, and everything is done relative to it, so that nothing swapped
// in on the path later can send the output elsewhere. The content goes to a temporary file
// in that folder, which has no name while it is written, so an interrupted run leaves
// nothing behind (where the file system cannot make such a file, a hidden named one is
// used, removed by every signal that ends the program).
//
// Putting it in place takes four steps, so that many outputs can share the waits for the
// disk (OutputBatch): Seal, FlushToDisk, PutInPlace, FlushFolders. The content is on disk
// before the output takes its name, so that a power cut leaves the old file (or nothing)
// or the whole new one, never an empty or cut one. Commit() does all four for one output.
// A step that fails drops the output (Discard) and throws Failure.
class ReplacementFile {
 public:
  // makeFolders: folders missing on the way to the output are made.
  static ReplacementFile Open(const std::string& path, bool makeFolders = false);
  // Why Open, or putting the output in place, would be refused, found without making or
  // changing anything (a dry run's forecast); empty when nothing stands in the way.
  static std::string RefusalOf(const std::string& path, bool makeFolders = false);

  ReplacementFile(ReplacementFile&& other) noexcept;
  ReplacementFile& operator=(ReplacementFile&&) = delete;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile();

  // Where the output goes, its folder's links resolved: the path, or the file a link of the
  // user's own leads to.
  const std::string& TargetPath() const { return targetPath_; }
  // Whether a file was at the path when it was opened: the output replaces it. Otherwise
  // the output only ever lands where nothing is.
  bool ReplacesAFile() const { return replaces_; }
  // How many other names (hard links) the replaced file has: they keep its old content.
  std::uint64_t OtherNamesOfReplaced() const { return replaces_ ? target_.links - 1 : 0; }
  // Bytes written so far.
  std::uint64_t Size() const { return written_; }
  // Whether it is written under a name of its own that a SIGKILL would leave in the folder
  // (where the file system makes no file without a name: FUSE, no /proc): such an output
  // waits for no others before it is put in place.
  bool LeftIfKilled() const;
  // How many outputs may wait together to be put in place on its file system (OutputBatch):
  // fewer than a run would like on some (ext4 with fast commits).
  std::size_t MostWaiting() const { return mostWaiting_; }
  // Whether it is in place (PutInPlace succeeded): the steps up to it are then done.
  bool InPlace() const { return placed_; }

  void Write(const char* data, std::size_t size);
  // The whole content of input, from its start, copied by the system (shared blocks where
  // the file system can, else a copy inside the kernel, else through a buffer); the holes
  // of a sparse file stay holes.
  void CopyFrom(const InputFile& input);
  // Drops what was written so far, to write the output afresh.
  void Restart();
  // Gives the output these times before it is put in place (both, as touch -d does: a file
  // system that cannot leave one as it is, exFAT through FUSE, would otherwise keep neither).
  void SetTimes(FileTime accessed, FileTime modified);

  // Gives the output the replaced file's owner, permissions, extended attributes and access
  // list exactly (none where it had none; a new output the usual permissions of a new file),
  // and starts writing it out. Returns what could not be kept of the replaced file (its owner
  // or group), as texts for the user.
  std::vector<std::string> Seal();
  // Waits until the content is on disk.
  void FlushToDisk();
  // Renames the output over the path (links it in, for a new one). Before, it checks that
  // the path still holds expected (the file the output replaces, as it was read or first
  // seen) or, for a new output, still nothing; otherwise the output is dropped and Failure
  // thrown, and what is there is kept. A file another program holds open for writing (a
  // log) is not replaced either: what it writes after would go to a file without a name.
  void PutInPlace(const FileState& expected);
  void PutInPlace() { PutInPlace(target_); }
  // Makes the renames durable: the output's folder, and each folder made on the way to it,
  // are handed to folders, which flushes each once (FlushAll).
  void FlushFolders(FolderFlushes& folders);
  // The four steps for one output.
  std::vector<std::string> Commit(const FileState& expected);
  std::vector<std::string> Commit() { return Commit(target_); }

  // Drops the output. Returns, for the user, the name of a temporary file that could not be
  // removed (a folder that lets files be added but not removed), or nothing.
  std::string Discard() noexcept;

 private:
  ReplacementFile() = default;
#ifndef _WIN32
  // Open's look at the path; with forecast, nothing is made, and what creating the file
  // would meet is looked at instead.
  void LookAt(const std::string& path, bool makeFolders, bool forecast);
#endif
  // Whether the path still holds expected (nothing, for a new output); the check that
  // throws when it does not is the same on every system.
  bool TargetIsAsExpected(const FileState& expected) const;
  // What is at the path now, in words ("a symbolic link"), for that check's message.
  std::string WhatIsThere() const;
  void CheckTargetUnchanged(const FileState& expected) const;
  // Runs step; a failure drops the output, naming a temporary file it had to leave.
  template <class Step>
  auto Guarded(Step step) -> decltype(step());
#ifdef _WIN32
  void PlaceOnWindows(const FileState& expected);
#else
  // A read lease on the replaced file tells whether another program opens it for writing
  // while the output is made (POSIX): taken when the output is opened, asked before the
  // output takes its name and just after.
  void WatchForWriters();
  // Throws, keeping the file as it is, where a writer came (or has it open still).
  void CheckNoWriterCame();
  // The output's name made durable before its folder's entry, where no journal orders them.
  void KeepNameOnDisk();
  // The output, under its temporary name, put in place of the replaced file, which keeps
  // that name until Settle.
  void ReplaceByExchange(const FileState& expected);
  // Removes the replaced file; throws, keeping it (and so what that program wrote), where
  // another program opened it for writing since the exchange.
  void Settle();
  enum class Lease : unsigned char { kNotYet, kHeld, kNone };
#endif

  OwnedHandle handle_;
  OwnedHandle folder_;               // the output's folder, held open (POSIX)
  OwnedHandle replaced_;             // the file replaced, open to read from sealing on (POSIX)
  std::vector<OwnedHandle> madeIn_;  // folders in which folders were made on the way (POSIX)
  std::string shownPath_;            // the path as given, for messages
  std::string targetPath_;
  std::string targetName_;     // its name in folder_
  std::string temporaryPath_;  // empty while the file has no name
  long slot_ = -1;             // where the signal handler finds a named temporary file
  bool replaces_ = false;
  bool fuse_ = false;  // on FUSE, where one file's names have numbers of their own (POSIX)
  bool orderedJournal_ = false;  // ext4 or XFS: written out is as good as flushed (POSIX)
  std::size_t mostWaiting_ = static_cast<std::size_t>(-1);
  std::uint64_t written_ = 0;     // bytes written
  std::uint64_t writtenOut_ = 0;  // of them, those the system was asked to write out
  static constexpr std::uint64_t kWriteOutEvery = std::uint64_t{8} << 20;
  FileState target_;
  unsigned permissions_ = 0;
  unsigned owner_ = 0;
  unsigned group_ = 0;
  bool sealed_ = false;
  bool placed_ = false;
  bool done_ = false;
#ifndef _WIN32
  Lease lease_ = Lease::kNotYet;
  OwnedHandle outputWatch_;  // the output, open for its lease while it may be taken back
  std::string replacedAt_;   // the replaced file's temporary name until settled
#endif
};

template <class Step>
auto ReplacementFile::Guarded(Step step) -> decltype(step()) {
  try {
    return step();
  } catch (const Failure& failure) {
    // The output is dropped; nothing of it stays in the folder, or the user is told.
    const std::string left = Discard();
    if (left.empty()) throw;
    throw Failure(std::string(failure.what()) + " " + left);
  } catch (...) {
    (void)Discard();
    throw;
  }
}

}  // namespace kelvane::platform
