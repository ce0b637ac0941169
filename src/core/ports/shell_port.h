#pragma once

#include <string>

namespace kelvane {

// What the program asks of the system around it. No command line is ever built.
class ShellPort {
 public:
  virtual ~ShellPort() = default;
  // Opens a web address in the user's browser.
  virtual void OpenWebAddress(const std::string& address) = 0;
  // Opens a folder in the user's file manager.
  virtual void OpenFolder(const std::string& folder) = 0;
  // The user's desktop folder, without a final separator; empty when there is none.
  virtual std::string DesktopFolder() = 0;
  // The folder where the program's own files (skin, pointers, samples) lie.
  virtual std::string ProgramFolder() = 0;
  // A number from 0 up to but not including 1.
  virtual double RandomDraw() = 0;
  // Ends the process at once.
  virtual void EndProcess() = 0;
};

}  // namespace kelvane
