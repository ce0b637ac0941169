#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/error_trap.h"
#include "base/paths.h"
#include "platform/files.h"
#include "platform/windows/wide.h"

namespace kelvane::platform {
namespace {

using windows::Handle;
using windows::Narrow;
using windows::SystemPath;
using windows::Wide;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr std::size_t kLargestPiece = std::size_t{1} << 30;

HANDLE AsHandle(NativeHandle handle) { return reinterpret_cast<HANDLE>(handle); }
NativeHandle AsNative(HANDLE handle) { return reinterpret_cast<NativeHandle>(handle); }

[[noreturn]] void ThrowSystem(const char* what, const std::string& path, DWORD error) {
  throw Failure(std::string(what) + " \"" + DisplayText(path) +
                "\": " + windows::SystemMessage(error));
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

using windows::FolderOf;
using windows::LastPartOf;

// A FILETIME counts 100 ns since 1601.
FileTime TimeOf(const FILETIME& time) {
  const std::uint64_t ticks = (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
  return {static_cast<std::int64_t>(ticks / 10'000'000),
          static_cast<std::uint32_t>(ticks % 10'000'000 * 100)};
}

FILETIME FileTimeOf(FileTime time) {
  const std::uint64_t ticks =
      static_cast<std::uint64_t>(time.seconds) * 10'000'000 + time.nanoseconds / 100;
  return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

FileState StateOf(HANDLE handle, const std::string& path) {
  FileState state;
  switch (::GetFileType(handle)) {
    case FILE_TYPE_CHAR:
      state.kind = FileKind::kDevice;
      return state;
    case FILE_TYPE_PIPE:
      state.kind = FileKind::kPipe;
      return state;
    case FILE_TYPE_DISK:
      break;
    default:
      state.kind = FileKind::kOther;
      return state;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) {
    const DWORD error = ::GetLastError();
    // A handle that can be read but not examined (Wine gives standard input from a file
    // so) is read to its end once, as a pipe is.
    if (error != ERROR_INVALID_HANDLE) ThrowSystem("Cannot read", path, error);
    state.kind = FileKind::kPipe;
    return state;
  }
  state.kind =
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::kFolder : FileKind::kFile;
  state.size =
      static_cast<std::int64_t>((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
  state.modified = TimeOf(info.ftLastWriteTime);
  state.accessed = TimeOf(info.ftLastAccessTime);
  state.links = info.nNumberOfLinks;
  state.identity = {info.dwVolumeSerialNumber,
                    (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  return state;
}

// Opened to look at, not to read: folders open too, and links are followed.
HANDLE OpenToLookAt(const std::string& path, DWORD flags = 0) {
  return ::CreateFileW(SystemPath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

// The state of what path names, or the system's error code when it cannot be looked at.
DWORD TryStatPath(const std::string& path, FileState& state) {
  const windows::Handle handle(OpenToLookAt(path));
  if (!handle.valid()) return ::GetLastError();
  state = StateOf(handle.get(), path);
  return ERROR_SUCCESS;
}

// The path the system gives an open file: links resolved, letter case as stored.
std::string FinalPathOf(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(length + 1);
  }
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return Narrow(L"\\\\" + path.substr(8));
  if (path.rfind(L"\\\\?\\", 0) == 0) return Narrow(path.substr(4));
  return Narrow(path);
}

std::string FullPathOf(const std::string& path) { return Narrow(windows::FullPath(Wide(path))); }

// Keeps the position ReadFile and WriteFile use while a scope reads or writes at given
// places (on a synchronous handle, those move it too).
class PositionKept {
 public:
  PositionKept(HANDLE handle, const char* what, const std::string& path) : handle_(handle) {
    LARGE_INTEGER zero{};
    if (!::SetFilePointerEx(handle, zero, &position_, FILE_CURRENT)) {
      ThrowSystem(what, path, ::GetLastError());
    }
  }
  PositionKept(const PositionKept&) = delete;
  PositionKept& operator=(const PositionKept&) = delete;
  ~PositionKept() { ::SetFilePointerEx(handle_, position_, nullptr, FILE_BEGIN); }

 private:
  HANDLE handle_;
  LARGE_INTEGER position_{};
};

OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

// Reads from a given place without moving the position that ReadFile uses.
std::size_t ReadAt(HANDLE handle, std::uint64_t offset, char* buffer, std::size_t size,
                   const std::string& path) {
  const PositionKept kept(handle, "Cannot read", path);
  std::size_t filled = 0;
  while (filled < size) {
    OVERLAPPED at = At(offset);
    DWORD got = 0;
    const DWORD piece = static_cast<DWORD>(std::min(size - filled, kLargestPiece));
    if (!::ReadFile(handle, buffer + filled, piece, &got, &at)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      ThrowSystem("Cannot read", path, error);
    }
    if (got == 0) break;
    filled += got;
    offset += got;
  }
  return filled;
}

void WriteAll(HANDLE handle, const char* data, std::size_t size, const char* what,
              const std::string& path) {
  while (size > 0) {
    DWORD written = 0;
    const DWORD piece = static_cast<DWORD>(std::min(size, kLargestPiece));
    if (!::WriteFile(handle, data, piece, &written, nullptr)) {
      ThrowSystem(what, path, ::GetLastError());
    }
    data += written;
    size -= written;
  }
}

std::size_t ReadAll(HANDLE handle, char* buffer, std::size_t size, const std::string& path) {
  std::size_t filled = 0;
  while (filled < size) {
    DWORD got = 0;
    const DWORD piece = static_cast<DWORD>(std::min(size - filled, kLargestPiece));
    if (!::ReadFile(handle, buffer + filled, piece, &got, nullptr)) {
      const DWORD error = ::GetLastError();
      // A pipe whose writer is done ends this way.
      if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) break;
      ThrowSystem("Cannot read", path, error);
    }
    if (got == 0) break;
    filled += got;
  }
  return filled;
}

// Marks an open file to be deleted when its last handle closes (or clears the mark): a
// temporary file so marked is gone however the program ends. False where the system
// refuses.
bool DeleteWhenClosed(HANDLE handle, bool deleteIt) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = deleteIt ? TRUE : FALSE;
  return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

std::string RandomLetters(std::size_t count) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::string letters(count, 'x');
  for (char& c : letters) c = kLetters[random() % (sizeof kLetters - 1)];
  return letters;
}

// A temporary file's name beside target: ".NAME.kelvane-" and six random characters.
std::string TemporaryNameBeside(const std::string& target) {
  std::string name = LastPartOf(target);
  if (name.size() > 200) name.resize(200);
  std::string path = FolderOf(target);
  if (!IsSeparator(path.back())) path += '\\';
  return path + "." + name + ".kelvane-" + RandomLetters(6);
}

// True when the open object's owner is the user this program runs as, or the machine's
// administrators when the user is one of them.
bool OwnedByUs(HANDLE handle) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  bool ours = false;
  HANDLE token = nullptr;
  if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    if (size > 0 && ::GetTokenInformation(token, TokenUser, user.data(), size, &size)) {
      ours = ::EqualSid(owner, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid) != 0;
    }
    if (!ours) {
      BOOL member = FALSE;
      ours = ::IsWellKnownSid(owner, WinBuiltinAdministratorsSid) &&
             ::CheckTokenMembership(nullptr, owner, &member) && member;
    }
    ::CloseHandle(token);
  }
  ::LocalFree(descriptor);
  return ours;
}

}  // namespace

std::filesystem::path PathOf(std::string_view text) { return std::filesystem::path(Wide(text)); }

std::string TextOf(const std::filesystem::path& path) { return Narrow(path.native()); }

std::string CaseFolded(std::string_view path) {
  std::wstring wide = Wide(path);
  if (!wide.empty()) ::CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
  return Narrow(wide);
}

FileState StatPath(const std::string& path) {
  FileState state;
  const DWORD error = TryStatPath(path, state);
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
    if (IsPathTooLong(path)) ThrowSystem("Cannot read", path, ERROR_FILENAME_EXCED_RANGE);
    throw MissingPath("Cannot read \"" + DisplayText(path) +
                      "\": " + windows::SystemMessage(error));
  }
  if (error != ERROR_SUCCESS) ThrowSystem("Cannot read", path, error);
  return state;
}

bool IsPathTooLong(const std::string& path) {
  // A name longer than any file system of Windows takes: the system calls it missing.
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = path.find_first_of("\\/", start);
    if (end == std::string::npos) end = path.size();
    if (Wide(path.substr(start, end - start)).size() > 255) return true;
    start = end + 1;
  }
  FileState state;
  const DWORD error = TryStatPath(path, state);
  return error == ERROR_FILENAME_EXCED_RANGE || error == ERROR_BUFFER_OVERFLOW;
}

std::string ResolvedPath(const std::string& path) {
  {
    const Handle file(OpenToLookAt(path));
    if (file.valid()) {
      std::string final = FinalPathOf(file.get());
      if (!final.empty()) return final;
    }
  }
  const Handle folder(OpenToLookAt(FolderOf(path)));
  if (folder.valid()) {
    std::string final = FinalPathOf(folder.get());
    if (!final.empty()) {
      if (!IsSeparator(final.back())) final += '\\';
      return final + LastPartOf(path);
    }
  }
  return FullPathOf(path);
}

// ---- InputFile ----

InputFile InputFile::Open(const std::string& path, std::chrono::milliseconds, Links) {
  // Others may go on reading, writing and renaming it: an editor's save is noticed by the
  // checks of the state, as on Linux.
  const HANDLE handle = ::CreateFileW(SystemPath(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) ThrowSystem("Cannot open", path, ::GetLastError());
  return InputFile(AsNative(handle), path);
}

InputFile InputFile::StandardInput() {
  const HANDLE standard = ::GetStdHandle(STD_INPUT_HANDLE);
  HANDLE handle = nullptr;
  if (standard == nullptr || standard == INVALID_HANDLE_VALUE ||
      !::DuplicateHandle(::GetCurrentProcess(), standard, ::GetCurrentProcess(), &handle, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
    ThrowSystem("Cannot read", "standard input", ::GetLastError());
  }
  return InputFile(AsNative(handle), "standard input");
}

FileState InputFile::State() const { return StateOf(AsHandle(handle_.get()), path_); }

bool InputFile::IsTerminal() const {
  DWORD mode = 0;
  return ::GetConsoleMode(AsHandle(handle_.get()), &mode) != 0;
}

std::size_t InputFile::Read(char* buffer, std::size_t size) {
  return ReadAll(AsHandle(handle_.get()), buffer, size, path_);
}

void InputFile::Rewind() {
  LARGE_INTEGER zero{};
  if (!::SetFilePointerEx(AsHandle(handle_.get()), zero, nullptr, FILE_BEGIN)) {
    ThrowSystem("Cannot read", path_, ::GetLastError());
  }
}

// ---- ScratchFile ----

ScratchFile ScratchFile::Create() {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) {
    ThrowSystem("Cannot create a scratch file in", "the folder for temporary files",
                ::GetLastError());
  }
  for (int attempt = 0;; ++attempt) {
    const std::wstring path =
        std::wstring(folder, length) + L"kelvane-scratch-" + Wide(RandomLetters(12)) + L".tmp";
    // Deleted when closed: nothing is left, however the program ends.
    const HANDLE handle = ::CreateFileW(
        path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      return ScratchFile(AsNative(handle), Narrow(std::wstring(folder, length)));
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS || attempt > 100) {
      ThrowSystem("Cannot create a scratch file in", Narrow(std::wstring(folder, length)), error);
    }
  }
}

void ScratchFile::Fail(const char* what, int error) const {
  throw Failure(
      std::string("Cannot ") + what + " a scratch file in \"" + DisplayText(folder_) +
      "\" (the folder for temporary files): " + windows::SystemMessage(static_cast<DWORD>(error)));
}

void ScratchFile::Write(const char* data, std::size_t size) {
  WriteAll(AsHandle(handle_.get()), data, size, "Cannot write a scratch file in", folder_);
}

void ScratchFile::Rewind() {
  LARGE_INTEGER zero{};
  if (!::SetFilePointerEx(AsHandle(handle_.get()), zero, nullptr, FILE_BEGIN)) {
    Fail("read", static_cast<int>(::GetLastError()));
  }
}

std::size_t ScratchFile::Read(char* buffer, std::size_t size) {
  return ReadAll(AsHandle(handle_.get()), buffer, size, folder_);
}

void ScratchFile::WriteAt(std::uint64_t offset, const char* data, std::size_t size) {
  const HANDLE handle = AsHandle(handle_.get());
  const PositionKept kept(handle, "Cannot write a scratch file in", folder_);
  while (size > 0) {
    OVERLAPPED at = At(offset);
    DWORD written = 0;
    const DWORD piece = static_cast<DWORD>(std::min(size, kLargestPiece));
    if (!::WriteFile(handle, data, piece, &written, &at)) {
      Fail("write", static_cast<int>(::GetLastError()));
    }
    data += written;
    size -= written;
    offset += written;
  }
}

void ScratchFile::ReadAt(std::uint64_t offset, char* buffer, std::size_t size) {
  if (platform::ReadAt(AsHandle(handle_.get()), offset, buffer, size, folder_) != size) {
    throw Failure("A scratch file ended early");
  }
}

// ---- ReplacementFile ----

std::string ReplacementFile::RefusalOf(const std::string& path, bool) {
  const DWORD attributes = ::GetFileAttributesW(SystemPath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return {};
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    return "Cannot open output file \"" + DisplayText(path) + "\": not a regular file";
  }
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    return "Cannot open output file \"" + DisplayText(path) +
           "\": it is read-only, so it cannot be replaced";
  }
  return {};
}

ReplacementFile ReplacementFile::Open(const std::string& path, bool makeFolders) {
  ReplacementFile file;
  file.targetPath_ = path;
  file.shownPath_ = path;
  if (makeFolders) {
    std::error_code ignored;  // a folder that cannot be made fails the opening below
    std::filesystem::create_directories(PathOf(FolderOf(path)), ignored);
  }
  // A name no file system of Windows can hold fails now, not after the whole output.
  if (Wide(LastPartOf(path)).size() > 255) {
    ThrowSystem("Cannot open output file", path, ERROR_FILENAME_EXCED_RANGE);
  }
  DWORD attributes = ::GetFileAttributesW(SystemPath(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      // A link is followed only when it is the user's own: nobody else may send the output
      // elsewhere.
      const Handle link(OpenToLookAt(path, FILE_FLAG_OPEN_REPARSE_POINT));
      const Handle target(OpenToLookAt(path));
      if (!link.valid() || !target.valid()) {
        ThrowSystem("Cannot open output file", path, ::GetLastError());
      }
      if (!OwnedByUs(link.get())) {
        throw Failure("Cannot open output file \"" + DisplayText(path) +
                      "\": it is a symbolic link that another user owns. Kelvane follows "
                      "only links of your own, so that nobody can send your output elsewhere.");
      }
      const std::string final = FinalPathOf(target.get());
      if (final.empty()) ThrowSystem("Cannot open output file", path, ::GetLastError());
      file.targetPath_ = final;
      attributes = ::GetFileAttributesW(SystemPath(final).c_str());
    }
    // Looked at, never opened for writing: a device opened for writing may act on it.
    FileState state;
    const DWORD error = TryStatPath(file.targetPath_, state);
    if (error != ERROR_SUCCESS) ThrowSystem("Cannot open output file", path, error);
    if (state.kind != FileKind::kFile) {
      throw Failure("Cannot open output file \"" + DisplayText(path) + "\": not a regular file");
    }
    // Read-only is the user's word that the file stays as it is (an administrator could
    // otherwise open it for writing).
    if (attributes & FILE_ATTRIBUTE_READONLY) {
      ThrowSystem("Cannot open output file", path, ERROR_ACCESS_DENIED);
    }
    {
      // May it be written? Opening an existing file for writing changes nothing in it.
      const Handle writable(::CreateFileW(SystemPath(file.targetPath_).c_str(), GENERIC_WRITE,
                                          kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
      if (!writable.valid()) ThrowSystem("Cannot open output file", path, ::GetLastError());
    }
    file.replaces_ = true;
    file.target_ = state;
    file.permissions_ = attributes;
  } else {
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      ThrowSystem("Cannot open output file", path, error);
    }
  }

  for (int attempt = 0;; ++attempt) {
    const std::string name = TemporaryNameBeside(file.targetPath_);
    const HANDLE handle = ::CreateFileW(SystemPath(name).c_str(), GENERIC_WRITE | DELETE, 0,
                                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      file.handle_.Reset(AsNative(handle));
      file.temporaryPath_ = name;
      // Gone however the program ends, until the commit takes the mark away.
      (void)DeleteWhenClosed(handle, true);
      return file;
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS || attempt > 100) {
      ThrowSystem("Cannot open output file", path, error);
    }
  }
}

std::string ReplacementFile::Discard() noexcept {
  if (done_) return {};
  done_ = true;
  if (handle_) {
    (void)DeleteWhenClosed(AsHandle(handle_.get()), true);
    handle_.Reset();
  }
  // By name too: a file the mark did not take on, or whose handle a failed commit closed.
  if (!temporaryPath_.empty() && !::DeleteFileW(SystemPath(temporaryPath_).c_str())) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      try {
        return "Its temporary file \"" + DisplayText(temporaryPath_) + "\" could not be removed (" +
               windows::SystemMessage(error) + ") and is left in the folder.";
      } catch (...) {
        // no memory for the note: the file is still left
      }
    }
  }
  return {};
}

void ReplacementFile::Write(const char* data, std::size_t size) {
  WriteAll(AsHandle(handle_.get()), data, size, "Cannot write output file", targetPath_);
}

void ReplacementFile::CopyFrom(const InputFile& input) {
  std::vector<char> buffer(std::size_t{1} << 20);
  std::uint64_t from = 0;
  for (;;) {
    const std::size_t n =
        ReadAt(AsHandle(input.handle_.get()), from, buffer.data(), buffer.size(), input.path_);
    if (n == 0) return;
    Write(buffer.data(), n);
    from += n;
  }
}

void ReplacementFile::Restart() {
  LARGE_INTEGER zero{};
  if (!::SetFilePointerEx(AsHandle(handle_.get()), zero, nullptr, FILE_BEGIN) ||
      !::SetEndOfFile(AsHandle(handle_.get()))) {
    ThrowSystem("Cannot write output file", targetPath_, ::GetLastError());
  }
}

void ReplacementFile::SetTimes(FileTime accessed, FileTime modified) {
  const FILETIME read = FileTimeOf(accessed);
  const FILETIME written = FileTimeOf(modified);
  if (!::SetFileTime(AsHandle(handle_.get()), nullptr, &read, &written)) {
    ThrowSystem("Cannot set the modification time of output file", targetPath_, ::GetLastError());
  }
}

bool ReplacementFile::TargetIsAsExpected(const FileState& expected) const {
  FileState now;
  const DWORD error = TryStatPath(targetPath_, now);
  const bool present = !(error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND);
  return replaces_ ? present && now == expected : !present;
}

std::string ReplacementFile::WhatIsThere() const {
  FileState now;
  const DWORD error = TryStatPath(targetPath_, now);
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return "nothing";
  if (error != ERROR_SUCCESS) return "something that cannot be looked at";
  switch (now.kind) {
    case FileKind::kFile:
      return replaces_ ? "a different file" : "a file";
    case FileKind::kFolder:
      return "a folder";
    case FileKind::kPipe:
      return "a pipe";
    case FileKind::kDevice:
      return "a device";
    case FileKind::kSocket:
    case FileKind::kOther:
      return "something that is not a file";
  }
  return "something that is not a file";
}

std::vector<std::string> ReplacementFile::Seal() {
  sealed_ = true;  // the attributes go with the name when it is replaced
  return {};
}

void ReplacementFile::FlushToDisk() {
  if (placed_) return;  // put in place already, flushed on the way
  Guarded([&] {
    if (!::FlushFileBuffers(AsHandle(handle_.get()))) {
      ThrowSystem("Cannot write output file", targetPath_, ::GetLastError());
    }
  });
}

// The renames were written through (MOVEFILE_WRITE_THROUGH; ReplaceFileW journals its own).
void ReplacementFile::FlushFolders(FolderFlushes&) { (void)Discard(); }

void FolderFlushes::Add(NativeHandle) {}
void FolderFlushes::FlushAll() {}

// Its temporary file goes when the program does, however it ends (it is deleted on close).
bool ReplacementFile::LeftIfKilled() const { return false; }

void ReplacementFile::PutInPlace(const FileState& expected) {
  if (placed_) return;  // put in place already, ahead of its batch
  Guarded([&] { PlaceOnWindows(expected); });
}

void ReplacementFile::PlaceOnWindows(const FileState& expected) {
  CheckTargetUnchanged(expected);
  // From here the file must outlive its handle. Where the mark cannot be taken away, the
  // file goes with the handle and the rename below fails: reported, and nothing replaced.
  (void)DeleteWhenClosed(AsHandle(handle_.get()), false);
  if (!handle_.Close()) ThrowSystem("Cannot write output file", targetPath_, ::GetLastError());

  // Full paths: ReplaceFileW works out the folder from them (Wine's fails on a bare name).
  const std::wstring temporary = SystemPath(FullPathOf(temporaryPath_));
  const std::wstring target = SystemPath(FullPathOf(targetPath_));
  if (replaces_) {
    // The replaced file's attributes, access list, creation time and streams stay with the
    // name.
    if (::ReplaceFileW(target.c_str(), temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                       nullptr, nullptr)) {
      // Windows merges the attributes into the result; Wine leaves the temporary file's.
      ::SetFileAttributesW(target.c_str(), permissions_);
    } else {
      const DWORD error = ::GetLastError();
      if (error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_PARAMETER &&
          error != ERROR_INVALID_FUNCTION) {
        ThrowSystem("Cannot replace output file", targetPath_, error);
      }
      // A file system without it: the attributes are carried over by hand.
      CheckTargetUnchanged(expected);
      if (!::MoveFileExW(temporary.c_str(), target.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ThrowSystem("Cannot replace output file", targetPath_, ::GetLastError());
      }
      ::SetFileAttributesW(target.c_str(), permissions_);
    }
  } else {
    // A new file is not hidden. Moving without replacing fails if anything appeared at the
    // path meanwhile: nothing is replaced.
    const DWORD attributes = ::GetFileAttributesW(temporary.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      ::SetFileAttributesW(temporary.c_str(),
                           (attributes & ~FILE_ATTRIBUTE_HIDDEN) | FILE_ATTRIBUTE_ARCHIVE);
    }
    if (!::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
        CheckTargetUnchanged(expected);
      }
      ThrowSystem("Cannot write output file", targetPath_, error);
    }
  }
  temporaryPath_.clear();
  placed_ = true;
  done_ = true;
}

}  // namespace kelvane::platform

namespace kelvane::platform {

std::size_t MostOpenFiles() { return 8192; }  // handles, which Windows does not count low

void LetOversizedWritesFail() {}  // no such signal: the write fails by itself

}  // namespace kelvane::platform
