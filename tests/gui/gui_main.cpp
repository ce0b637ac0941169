// main() of the window tests: an application on the offscreen platform unless a display is
// chosen, so the tests (and their discovery at build time) run without one. On Windows they
// run on Windows' own platform: Wine passes no QT_ variable on to the program.
#include <QApplication>
#include <QSettings>

#include <gtest/gtest.h>

#include "gui/gui_support.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
#ifdef _WIN32
  // Windows' own file dialogs run a modal loop of their own that a test cannot answer; the
  // tests check how the dialogs are set up, which Qt's own dialogs show as well.
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
#else
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
#ifndef _WIN32
  // Qt's own settings (a file dialog's state) go to a folder of this run's, removed after the
  // application: a test that points XDG_CONFIG_HOME at a folder of its own would otherwise
  // have them written there once that folder is gone, and left behind.
  kelvane::test::TempDir qtSettings;
  kelvane::test::SetQtSettingsFolder(qtSettings.path());
  // Qt makes a runtime folder in the temporary folder where none is set, and leaves it.
  kelvane::test::TempDir runtime;
  std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all);
  if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path().string()));
  }
#endif
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
