#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <QApplication>
#include <QStringList>

#include "base/build_config.h"
#include "gui/main_window.h"
#include "gui/qt_ports.h"
#include "gui/qt_settings.h"
#include "gui/text.h"
#include "platform/files.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: kelvane [FILE|FOLDER]...\n"
    "\n"
    "Opens the Kelvane window, which removes line breaks from many text files in one run.\n"
    "Each FILE is added to the list as it is, and each FOLDER as the files in it and in\n"
    "every folder below it, as when they are dropped on the list.\n"
    "\n"
    "  -h, --help     Show this text.\n"
    "  --version      Show the version.\n"
    "\n"
    "Without a display, use kelvane-cli (kelvane-cli --help).\n";

// Without any display to draw on, Qt would abort with a bare message: say what to do.
// Windows always has its desktop.
bool HasDisplay() {
#ifdef _WIN32
  return true;
#endif
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  // These need no window, and no display.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") {
      std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("kelvane %s\n", kelvane::build::kVersion);
      return 0;
    }
  }
  if (!HasDisplay()) {
    std::fputs(
        "kelvane: no display was found (DISPLAY is not set), so the window cannot open.\n"
        "Without a display, use the command-line twin: kelvane-cli --help\n",
        stderr);
    return 1;
  }
  kelvane::platform::LetOversizedWritesFail();
  QApplication app(argc, argv);

  kelvane::QtErrorReporter errors;
  kelvane::EventLoopYield yield;
  kelvane::QtDialogs dialogs;
  kelvane::QtSettingsStore settings;
  kelvane::QtShell shell;
  kelvane::MainWindow window(
      {errors, yield, dialogs, settings, shell, kelvane::platform::NativeFileSystem()});
  errors.setParent(&window);
  dialogs.setParent(&window);
  window.show();

  // Files and folders given to the program (a desktop entry's %F, a file manager's "Open
  // With") are added as a drop adds them; Qt has taken its own options out already.
  std::vector<std::string> paths;
  const QStringList arguments = QCoreApplication::arguments();
  bool optionsEnded = false;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    if (!optionsEnded && arguments[i] == QStringLiteral("--")) {
      optionsEnded = true;
      continue;
    }
    paths.push_back(kelvane::PathFromQString(arguments[i]));
  }
  if (!paths.empty()) window.DropOnList(paths);
  return app.exec();
}
