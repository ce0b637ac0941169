#include "filelist/add_files.h"

#include "base/paths.h"
#include "folders/name_rules.h"

namespace kelvane {
namespace {

// The folder part of a path: no final separator, except for the root.
std::string FolderOf(const std::string& path) {
  const std::size_t last = path.rfind(kSeparator);
  if (last == std::string::npos) return std::string();
  std::size_t end = last;
  while (end > 0 && path[end - 1] == kSeparator) --end;
  return end == 0 ? path.substr(0, 1) : path.substr(0, end);
}

std::vector<std::string> SplitAtNul(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t nul = text.find('\0', start);
    parts.push_back(text.substr(start, nul - start));
    if (nul == std::string::npos) return parts;
    start = nul + 1;
  }
}

// The deepest folder that holds every path, without a final separator except the root.
std::string CommonFolderOf(const std::vector<std::string>& paths) {
  std::string folder = FolderOf(paths.front());
  for (const std::string& path : paths) {
    while (!folder.empty()) {
      const bool isRoot = folder.size() == 1 && folder[0] == kSeparator;
      const std::string prefix = isRoot ? folder : folder + kSeparator;
      if (path.compare(0, prefix.size(), prefix) == 0) break;
      folder = isRoot ? std::string() : FolderOf(folder);
    }
  }
  return folder;
}

}  // namespace

std::string OpenFileResultText(const std::vector<std::string>& paths) {
  if (paths.empty()) return std::string();
  if (paths.size() == 1) return paths.front();
  // The dialog shows one folder, so the choices normally share it and each part is a bare
  // name. A name typed with a path of its own keeps the part below the common folder.
  const std::string folder = CommonFolderOf(paths);
  std::string text = folder;
  for (const std::string& path : paths) {
    text += '\0';
    std::size_t start = folder.size();
    while (start < path.size() && path[start] == kSeparator) ++start;
    text.append(path, start);
  }
  return text;
}

// The handler's numbered steps, 104 to 142; an error box names the step that failed.
void AddFiles(const AddFilesPorts& ports) {
  ErrorTrap trap(ports.reporter, kAddFilesLocation);
  OpenFileRequest request;
  trap.step(104, [&] { request.fileName.clear(); });
  trap.step(106, [&] { request.multiSelect = true; });
  trap.step(108, [&] { request.title = std::string(kAddFilesTitle); });
  trap.step(110, [&] { request.filter = std::string(kAddFilesFilter); });

  std::string fileName;
  bool tooMany = false;
  trap.step(112, [&] {
    std::string result = OpenFileResultText(ports.dialogs.GetOpenFileNames(request));
    // The dialog's buffer would not hold it: nothing of the choice is taken.
    if (CharacterCount(result) > kDialogResultLimit) {
      tooMany = true;
      return;
    }
    fileName = std::move(result);
  });
  if (tooMany) {
    trap.step(112, [&] { ports.window.ShowMessage(std::string(kTooManyFiles)); });
    return;
  }
  bool cancelled = false;
  trap.step(114, [&] { cancelled = fileName.empty(); });
  if (cancelled) return;

  std::vector<std::string> parts;
  trap.step(116, [&] { parts = SplitAtNul(fileName); });
  const int n = static_cast<int>(parts.size()) - 1;
  if (trap.test(118, [&] { return n == 0; })) {
    std::string path;
    trap.step(120, [&] { path = parts.at(0); });
    trap.step(122, [&] { ports.list.AddEntry(path); });
    return;
  }
  if (n < 1) return;
  int first = 0;
  int last = 0;
  trap.step(126, [&] { first = 1; });
  trap.step(128, [&] { last = n; });
  std::string path;
  for (int i = first; i <= last; ++i) {
    trap.step(136,
              [&] { path = parts.at(0) + kSeparator + parts.at(static_cast<std::size_t>(i)); });
    trap.step(138, [&] { path = NormalizePath(path); });
    trap.step(140, [&] { ports.list.AddEntry(path); });
  }
}

}  // namespace kelvane
