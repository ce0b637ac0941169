/*
 * Ties the standard streams, the command line and wildcard arguments to the Win32 console and file
 * calls. PrepareStandardStreams comes first, because it gives a missing stream a descriptor that
 * the later handle lookups can use. Output then has two routes: WriteToConsole sends UTF-16 to a
 * real console and returns false for anything else, while WriteAll sends raw bytes to whatever the
 * handle is and throws on failure. Both bypass the C stream's buffer, so they flush it first to
 * keep the output in order.
 */
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string_view>

#include "base/error_trap.h"
#include "platform/console.h"
#include "platform/windows/wide.h"

namespace kelvane::platform {
namespace {

// Zero means that the page was not changed and there is nothing to put back; atexit handlers take
// no argument, hence a variable at this level.
UINT consolePageBefore = 0;

void RestoreConsolePage() {
  if (consolePageBefore != 0) ::SetConsoleOutputCP(consolePageBefore);
}

HANDLE HandleOf(std::FILE* stream) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
}

}  // namespace

ClosedStreams PrepareStandardStreams() {
  ClosedStreams closed;
  const struct {
    DWORD which;
    std::FILE* stream;
    const char* mode;
  } streams[] = {{STD_INPUT_HANDLE, stdin, "rb"},
                 {STD_OUTPUT_HANDLE, stdout, "wb"},
                 {STD_ERROR_HANDLE, stderr, "w"}};
  for (const auto& s : streams) {
    const HANDLE handle = ::GetStdHandle(s.which);
    // A negative _fileno marks a stream tied to no file. Reopening on NUL makes it usable; a
    // missing stderr is reopened too but not reported to the caller.
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || ::_fileno(s.stream) < 0) {
      if (s.stream == stdin) closed.input = true;
      if (s.stream == stdout) closed.output = true;
      (void)std::freopen("NUL", s.mode, s.stream);
    }
  }
  // The filter's bytes pass unchanged: no CR added before each LF, no end at a Ctrl+Z.
  (void)::_setmode(::_fileno(stdin), _O_BINARY);
  (void)::_setmode(::_fileno(stdout), _O_BINARY);
  // Names outside the ANSI code page reach the console; its page is put back at the end.
  const UINT before = ::GetConsoleOutputCP();
  // Zero means there is no console to ask. The exit handler is registered only once the page has
  // really changed.
  if (before != 0 && before != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) {
    consolePageBefore = before;
    std::atexit(RestoreConsolePage);
  }
  return closed;
}

// Compares volume and file index, so one file reached by two names still matches. Pipes and
// consoles are ruled out first, as they have no such index.
bool InputIsOutput() {
  BY_HANDLE_FILE_INFORMATION in{}, out{};
  return ::GetFileType(HandleOf(stdin)) == FILE_TYPE_DISK &&
         ::GetFileType(HandleOf(stdout)) == FILE_TYPE_DISK &&
         ::GetFileInformationByHandle(HandleOf(stdin), &in) &&
         ::GetFileInformationByHandle(HandleOf(stdout), &out) &&
         in.dwVolumeSerialNumber == out.dwVolumeSerialNumber &&
         in.nFileIndexHigh == out.nFileIndexHigh && in.nFileIndexLow == out.nFileIndexLow;
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  // The fallback arguments are in the ANSI code page, where characters outside it are already
  // lost.
  if (wide == nullptr) return std::vector<std::string>(argv + 1, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) {
    // Windows programs answer /? with their help.
    arguments.push_back(std::wcscmp(wide[i], L"/?") == 0 ? "--help" : windows::Narrow(wide[i]));
  }
  ::LocalFree(wide);
  return arguments;
}

// GetConsoleMode succeeds only for a console, so NUL, a pipe or a file gives false.
bool IsTerminal(std::FILE* stream) {
  DWORD mode = 0;
  return ::GetConsoleMode(HandleOf(stream), &mode) != 0;
}

bool TerminalTakesEscapes(std::FILE* stream) {
  const HANDLE handle = HandleOf(stream);
  DWORD mode = 0;
  if (!::GetConsoleMode(handle, &mode)) return false;
  return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
         ::SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

// True means the stream is a console, not that all the text arrived: a failed write just ends the
// loop.
bool WriteToConsole(std::FILE* stream, std::string_view text) {
  const HANDLE handle = HandleOf(stream);
  DWORD mode = 0;
  if (!::GetConsoleMode(handle, &mode)) return false;
  std::fflush(stream);
  const std::wstring wide = windows::Wide(text);
  const wchar_t* at = wide.data();
  std::size_t left = wide.size();
  while (left > 0) {
    DWORD written = 0;
    // 20000 units go out as 8192, 8192 and 3616.
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(left, 8192));
    if (!::WriteConsoleW(handle, at, piece, &written, nullptr) || written == 0) break;
    at += written;
    left -= written;
  }
  return true;
}

// The result is never empty: an argument that matches nothing comes back as typed.
std::vector<std::string> ExpandWildcards(const std::string& argument) {
  if (argument.find_first_of("*?") == std::string::npos) return {argument};
  const std::wstring pattern = windows::Wide(argument);
  // A path such as \\?\C:\a.txt holds a question mark yet names an existing file.
  if (::GetFileAttributesW(pattern.c_str()) != INVALID_FILE_ATTRIBUTES) return {argument};
  // Only the last part holds wildcards; the folder before it is kept as it was typed.
  const std::size_t cut = argument.find_last_of("\\/:");
  // The search reports bare names, so "docs\*.txt" needs its "docs\" put back before each.
  const std::string folder = cut == std::string::npos ? std::string() : argument.substr(0, cut + 1);
  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return {argument};
  do {
    const std::wstring_view name(found.cFileName);
    // Here continue jumps to the loop's condition, so the search still moves on.
    if (name == L"." || name == L"..") continue;
    names.push_back(folder + windows::Narrow(name));
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  if (names.empty()) return {argument};
  std::sort(names.begin(), names.end());
  return names;
}

void WriteAll(std::FILE* stream, const char* data, std::size_t size) {
  std::fflush(stream);
  const HANDLE handle = HandleOf(stream);
  while (size > 0) {
    DWORD written = 0;
    // WriteFile takes a 32-bit count, so larger sizes go in pieces of at most 1 GiB.
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!::WriteFile(handle, data, piece, &written, nullptr)) {
      const DWORD error = ::GetLastError();
      // A closed pipe gets its own exception type, so that callers can tell it from a real write
      // error.
      if (error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA) {
        throw ReaderGone("Cannot write standard output: its reader went away");
      }
      throw Failure("Cannot write standard output: " + windows::SystemMessage(error));
    }
    data += written;
    size -= written;
  }
}

}  // namespace kelvane::platform
