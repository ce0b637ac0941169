#include "cli/cli.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "base/paths.h"
#include "cli/stderr_reporter.h"
#include "engine/remove_all_line_break.h"
#include "folders/folder_walk.h"

namespace kelvane {
namespace {

constexpr std::string_view kUsage =
    "Usage: kelvane-cli [--mode 1|2|3] [--ext EXT] --output DIR FILE|FOLDER...\n"
    "\n"
    "Removes line breaks (CR LF) from every FILE, in order, and writes each result under\n"
    "its own file name into the folder DIR, as the window's Start Removing does.\n"
    "A text without a double line break (CR LF CR LF) is written unchanged.\n"
    "A FOLDER stands for the files in it and in every folder below it, as a folder dropped\n"
    "on the window's list does: the folder's own files first, then level by level; names\n"
    "beginning with \"~\" are left out.\n"
    "\n"
    "  --mode 1      Replace all double line breaks with one line break (remove blank lines)\n"
    "                (the default)\n"
    "  --mode 2      Replace all line breaks with nothing\n"
    "  --mode 3      Replace all line breaks with a single space\n"
    "  --ext EXT     Take from each FOLDER only the files matching *.EXT, as the window's\n"
    "                Add All File(s) In Folder does (letter case ignored; * for all files).\n"
    "  --output DIR  The output folder. A FILE that lies in DIR is replaced by its result.\n"
    "  --help        Show this text.\n"
    "\n"
    "Exit status: 0 when every file was written, 1 when a failure was reported,\n"
    "2 when the run could not start.\n";

void Print(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

// Counts the error boxes and keeps them clear of the progress bar.
class CliReporter : public ErrorReporter {
 public:
  CliReporter(const CliStreams& streams) : streams_(streams), boxes_(streams.err) {}

  void ShowErrorBox(const std::string& message) override {
    ClearProgress();
    boxes_.ShowErrorBox(message);
    ++failures_;
  }

  // A problem that is not an error box, counted as a failure all the same.
  void ShowWarning(const std::string& message) {
    ClearProgress();
    Print(streams_.err, message + "\n");
    ++failures_;
  }

  void ShowProgress(double value, const std::string& name) {
    if (!streams_.errIsTerminal) return;
    constexpr int kWidth = 30;
    const int filled = std::clamp(static_cast<int>(value / 100.0 * kWidth + 0.5), 0, kWidth);
    char percent[16];
    std::snprintf(percent, sizeof percent, "%5.1f%%", value);
    std::string line = "\r\x1b[K[" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(kWidth - filled), '.') + "] " +
                       percent + " Processing: " + name;
    Print(streams_.err, line);
    shown_ = true;
  }

  void ClearProgress() {
    if (!shown_) return;
    Print(streams_.err, "\r\x1b[K");
    shown_ = false;
  }

  int failures() const { return failures_; }

 private:
  const CliStreams& streams_;
  StderrReporter boxes_;
  int failures_ = 0;
  bool shown_ = false;
};

int UsageError(const CliStreams& streams, const std::string& problem) {
  Print(streams.err, "kelvane-cli: " + problem + "\nTry 'kelvane-cli --help'.\n");
  return 2;
}

// A folder argument without its final separators, as the walk wants it; the root stays.
std::string WithoutFinalSeparators(std::string folder) {
  while (folder.size() > 1 && folder.back() == kSeparator) folder.pop_back();
  return folder;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, const CliStreams& streams) {
  RemovalMode mode = RemovalMode::kCollapseBreaks;
  std::string outputFolder;
  std::optional<std::string> extension;
  std::vector<std::string> arguments;

  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      arguments.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      Print(streams.out, kUsage);
      return 0;
    }
    std::string name = arg;
    std::optional<std::string> value;
    if (const std::size_t equals = arg.find('='); equals != std::string::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
    }
    if (name != "--mode" && name != "--output" && name != "--ext")
      return UsageError(streams, "unknown option '" + arg + "'");
    if (!value) {
      if (i + 1 >= args.size()) return UsageError(streams, "option '" + name + "' needs a value");
      value = args[++i];
    }
    if (name == "--mode") {
      if (*value != "1" && *value != "2" && *value != "3") {
        return UsageError(streams, "--mode must be 1, 2 or 3");
      }
      mode = static_cast<RemovalMode>((*value)[0] - '0');
    } else if (name == "--ext") {
      extension = *value;
    } else {
      outputFolder = *value;
    }
  }

  CliReporter reporter(streams);
  NoYield noYield;
  std::vector<std::string> files;
  for (const std::string& arg : arguments) {
    if (!IsFolderPath(arg)) {
      files.push_back(arg);
      continue;
    }
    const std::string pattern = extension ? "*." + *extension : "*.*";
    std::vector<std::string> found = FilesInFolderTree(
        WithoutFinalSeparators(arg), pattern, reporter, noYield, [&](const std::string& problem) {
          reporter.ShowWarning("kelvane-cli: skipped a folder that could not be listed: " +
                               problem);
        });
    files.insert(files.end(), std::make_move_iterator(found.begin()),
                 std::make_move_iterator(found.end()));
  }

  if (files.empty()) {
    Print(streams.err, "No files added.\n");
    return 2;
  }
  if (!IsFolderPath(outputFolder)) {
    Print(streams.err, "Folder does not exist. Please select another folder.\n");
    return 2;
  }

  const std::size_t count = files.size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::string name = FileNameOf(files[i]);
    reporter.ShowProgress(static_cast<double>(i + 1) / static_cast<double>(count) * 100.0, name);
    const std::string outputPath = NormalizePath(outputFolder + kSeparator + name);
    RemoveAllLineBreak(files[i], outputPath, mode, reporter);
  }
  reporter.ClearProgress();
  Print(streams.out, "Done.\n");
  return reporter.failures() > 0 ? 1 : 0;
}

}  // namespace kelvane
