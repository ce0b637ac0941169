#pragma once

#include <string>

#include "base/modes.h"

namespace kelvane {

// What the handlers read from and set on the main window besides its list. Every read is
// made when a handler needs it, so a change made while a handler yields takes effect.
class WindowPort {
 public:
  virtual ~WindowPort() = default;
  // The hourglass while a long handler works (the one sign of it); the default after.
  virtual void SetBusyPointer(bool busy) = 0;
  // The short product name that titles message boxes and input boxes.
  virtual std::string ApplicationTitle() = 0;
  // A plain message: the text, OK, no icon, the application title.
  virtual void ShowMessage(const std::string& text) = 0;
  // The output folder box.
  virtual std::string OutputFolderText() = 0;
  virtual void SetOutputFolderText(const std::string& text) = 0;
  // Whether the mode's button is selected.
  virtual bool ModeSelected(RemovalMode mode) = 0;
};

}  // namespace kelvane
