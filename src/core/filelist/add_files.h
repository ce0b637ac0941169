#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error_trap.h"
#include "ports/dialog_port.h"
#include "ports/file_list_port.h"
#include "ports/window_port.h"

namespace kelvane {

inline constexpr std::string_view kAddFilesLocation =
    "in Tarnwick2021/08/31.Form1.PushButton1_Click ";
inline constexpr std::string_view kAddFilesTitle =
    "Add File(s) - Hold Ctrl or Shift to select multiple files";
// Every file, as "All Files (*.*)|*.*|" means; in Qt "*.*" would skip names without a dot.
inline constexpr std::string_view kAddFilesFilter = "All Files (*)";
// The longest result text the dialog can hand back: the folder, then a NUL and a name for
// each chosen file.
inline constexpr std::size_t kDialogResultLimit = 30000;
inline constexpr std::string_view kTooManyFiles =
    "You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button.";

// The dialog's result as one text: a single path as it is; several files as their folder
// (no final separator unless it is the root) followed by a NUL and the name of each.
std::string OpenFileResultText(const std::vector<std::string>& paths);

// What Add File(s) works with.
struct AddFilesPorts {
  DialogPort& dialogs;
  FileListPort& list;
  WindowPort& window;
  ErrorReporter& reporter;
};

// Add File(s): asks for files in the open-file dialog and appends every chosen file to the
// list, in the dialog's order.
void AddFiles(const AddFilesPorts& ports);

}  // namespace kelvane
