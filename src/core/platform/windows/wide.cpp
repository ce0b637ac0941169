/*
 * Carries text and paths between the program's UTF-8 and the UTF-16 calls of Windows, and closes
 * owned handles. A path is widened first, then given its slashes, and goes through FullPath only
 * when it is long; error texts come back the other way, through Narrow. The text functions keep no
 * state and report no failure of their own: a failed conversion gives an empty string.
 */
#include "platform/windows/wide.h"

#include <algorithm>
#include <climits>

namespace kelvane::platform::windows {

std::wstring Wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(std::min<std::size_t>(utf8.size(), INT_MAX));
  // The first call only measures. With no flags set, malformed bytes become replacement characters
  // instead of failing the call.
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

std::string Narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(std::min<std::size_t>(wide.size(), INT_MAX));
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

std::wstring FullPath(const std::wstring& path) {
  // This length counts the final NUL, the second call's does not: "a.txt" in "C:\w" gives 11, then
  // 10. A second result of 11 or more means the path grew in between, and the buffer was not
  // filled.
  const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  const DWORD length = ::GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return path;
  full.resize(length);
  return full;
}

std::wstring SystemPath(std::string_view utf8) {
  std::wstring path = Wide(utf8);
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  // The classic limit is MAX_PATH with the final NUL; a folder's is 12 less, room for a
  // short file name below it.
  if (path.size() < MAX_PATH - 12 || path.rfind(L"\\\\?\\", 0) == 0) return path;
  const std::wstring full = FullPath(path);
  // "\\server\share\a" becomes "\\?\UNC\server\share\a": its two leading backslashes give way to
  // the prefix.
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::string SystemMessage(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message;
  if (length > 0 && text != nullptr) message = Narrow(std::wstring_view(text, length));
  if (text != nullptr) ::LocalFree(text);
  // "Access is denied.\r\n" becomes "Access is denied", which callers can set inside a sentence of
  // their own.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  if (message.empty()) message = "system error " + std::to_string(error);
  return message;
}

std::string FolderOf(const std::string& path) {
  const std::size_t last = path.find_last_of("\\/");
  if (last == std::string::npos) return ".";
  // "C:\a.txt" lies in "C:\", "\\server\share\a.txt" in its share.
  if (last == 2 && path[1] == ':') return path.substr(0, 3);
  return path.substr(0, last);
}

// A path that ends in a separator has an empty last part.
std::string LastPartOf(const std::string& path) {
  const std::size_t last = path.find_last_of("\\/");
  return last == std::string::npos ? path : path.substr(last + 1);
}

}  // namespace kelvane::platform::windows

namespace kelvane::platform {

void OwnedHandle::Reset(NativeHandle handle) noexcept {
  if (handle_ != kNone) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = handle;
}

// Holding no handle counts as success. After false, GetLastError has the reason.
bool OwnedHandle::Close() noexcept {
  return handle_ == kNone || ::CloseHandle(reinterpret_cast<HANDLE>(Release())) != 0;
}

}  // namespace kelvane::platform
