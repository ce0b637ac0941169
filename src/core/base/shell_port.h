#pragma once

#include <string>

namespace kelvane {

// What the program asks of the desktop outside it. No command line is ever built.
class ShellPort {
 public:
  virtual ~ShellPort() = default;
  // Opens a web address in the user's browser.
  virtual void OpenWebAddress(const std::string& address) = 0;
  // Opens a folder in the user's file manager.
  virtual void OpenFolder(const std::string& folder) = 0;
  // The user's desktop folder, without a final separator; empty when there is none.
  virtual std::string DesktopFolder() = 0;
  // A number from 0 up to but not including 1.
  virtual double RandomDraw() = 0;
};

}  // namespace kelvane
