#pragma once

#include <string>
#include <string_view>

#include "base/error_trap.h"
#include "base/yield_port.h"

namespace kelvane {

inline constexpr std::string_view kPushButton2Location =
    "in Tarnwick2021/08/31.Form1.PushButton2_Click ";
inline constexpr std::string_view kNoFilesAdded = "No files added.";
inline constexpr std::string_view kFolderDoesNotExist =
    "Folder does not exist. Please select another folder.";
inline constexpr std::string_view kDone = "Done.";
inline constexpr std::string_view kIdleBarText = "Progress Bar";

// What the batch run reads from and writes to the window. Every read is made when the run
// needs it, so changes made during the run (inside a yield) take effect.
class BatchWindow {
 public:
  virtual ~BatchWindow() = default;
  virtual int EntryCount() = 0;
  // Throws Failure for a position that no longer exists.
  virtual std::string EntryText(int position) = 0;
  virtual std::string OutputFolderText() = 0;
  // Option buttons 1 to 3.
  virtual bool OptionSelected(int option) = 0;
  // From 0 to 100, unrounded.
  virtual void SetBarValue(double value) = 0;
  virtual void SetBarText(const std::string& text) = 0;
  virtual void SetBusyPointer(bool busy) = 0;
  // A plain message with OK under the application title.
  virtual void ShowMessage(const std::string& text) = 0;
};

// Start Removing: checks the list and the output folder, then writes every entry, in list
// order, into the output folder by the chosen mode, with progress, and ends with "Done.".
void PushButton2_Click(BatchWindow& window, ErrorReporter& reporter, YieldPort& yield);

}  // namespace kelvane
