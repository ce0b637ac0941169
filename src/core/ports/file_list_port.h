#pragma once

#include <string>
#include <string_view>

namespace kelvane {

// The file list as the handlers that fill and run it see it: the window's list, or the
// command line's arguments. Entries are path texts, addressed by position from 1.
class FileListPort {
 public:
  virtual ~FileListPort() = default;
  // Appends at the end, without any check.
  virtual void AddEntry(std::string text) = 0;
  // An entry with exactly this text (letter case counts).
  virtual bool ContainsEntry(std::string_view text) = 0;
  virtual int EntryCount() = 0;
  // Throws Failure for a position that does not exist (any more).
  virtual std::string EntryText(int position) = 0;
};

}  // namespace kelvane
