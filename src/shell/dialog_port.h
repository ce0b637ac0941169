#pragma once

#include <string>
#include <vector>

namespace kelvane {

// What the open-file dialog is asked to show.
struct OpenFileRequest {
  std::string fileName;  // the name field's text when it opens
  std::string title;
  std::string filter;    // Qt filter text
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
};

}  // namespace kelvane
