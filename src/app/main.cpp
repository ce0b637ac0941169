#include <cstdio>
#include <cstdlib>

#include <QApplication>

#include "gui/form1.h"
#include "gui/qt_ports.h"
#include "gui/qt_settings.h"

namespace {

// Without any display to draw on, Qt would abort with a bare message: say what to do.
bool HasDisplay() {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (!HasDisplay()) {
    std::fputs(
        "kelvane: no display was found (DISPLAY is not set), so the window cannot open.\n"
        "Without a display, use the command-line twin: kelvane-cli --help\n",
        stderr);
    return 1;
  }
  QApplication app(argc, argv);

  kelvane::QtErrorReporter errors;
  kelvane::EventLoopYield yield;
  kelvane::QtDialogs dialogs;
  kelvane::QtSettingsStore settings;
  kelvane::QtShell shell;
  kelvane::Form1 window(
      {errors, yield, dialogs, settings, shell, kelvane::platform::NativeFileSystem()});
  errors.setParent(&window);
  dialogs.setParent(&window);
  window.show();
  return app.exec();
}
