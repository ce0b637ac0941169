#pragma once

#include <string>
#include <vector>

namespace kelvane {

// What the open-file dialog is asked to show.
struct OpenFileRequest {
  std::string fileName;  // the name field's text when it opens
  std::string title;
  std::string filter;  // Qt filter text
  bool multiSelect = false;
};

// The dialogs the window shows the user. The window gets the real ones; tests script the
// answers and record what was asked.
class DialogPort {
 public:
  virtual ~DialogPort() = default;
  // A plain message: the text, an OK button, no icon, the given title.
  virtual void ShowMessage(const std::string& text, const std::string& title) = 0;
  // The chosen files as full paths, in the dialog's order; empty when cancelled.
  virtual std::vector<std::string> GetOpenFileNames(const OpenFileRequest& request) = 0;
  // A modal question with a prompt, a title and a default answer; the typed text, or empty
  // text on Cancel.
  virtual std::string InputBox(const std::string& prompt, const std::string& title,
                               const std::string& defaultAnswer) = 0;
  // A modal folder browser showing title, opened with startFolder selected when it exists,
  // where only folders can be chosen; the chosen folder's full path, or empty text on
  // Cancel.
  virtual std::string PickFolder(const std::string& title, const std::string& startFolder) = 0;
  // A question with Yes and No, no icon, the given title; true for Yes.
  virtual bool AskYesNo(const std::string& text, const std::string& title) = 0;
};

}  // namespace kelvane
