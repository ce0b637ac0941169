#pragma once

// What every file of the Windows layer shares: texts between the program's UTF-8 and the
// system's UTF-16, the path form the wide API takes, and the system's own error texts.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// These two need windows.h before them.
#include <aclapi.h>
#include <shellapi.h>

#include <string>
#include <string_view>

#include "platform/files.h"

namespace kelvane::platform::windows {

std::wstring Wide(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

// The full path of a path (made against the current folder and drive), as the system
// works it out; the path itself when it cannot.
std::wstring FullPath(const std::wstring& path);

// The path as the wide API takes it: "\" for "/", and past the classic length limit the
// "\\?\" form of its full path, which has no such limit (and no other rewriting, so the
// full path is made first).
std::wstring SystemPath(std::string_view utf8);

// The system's message for an error code, in UTF-8, without its final full stop.
std::string SystemMessage(DWORD error);

// A HANDLE closed however the scope is left: the platform's owning handle, with the type
// the API takes (and NULL, which some calls give for none, taken as none).
class Handle : public OwnedHandle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE)
      : OwnedHandle(handle == nullptr ? kNone : reinterpret_cast<NativeHandle>(handle)) {}
  bool valid() const { return static_cast<bool>(*this); }
  HANDLE get() const { return reinterpret_cast<HANDLE>(OwnedHandle::get()); }
};

// The folder part of path ("." for a bare name), and its last part.
std::string FolderOf(const std::string& path);
std::string LastPartOf(const std::string& path);

}  // namespace kelvane::platform::windows
