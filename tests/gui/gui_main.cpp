// main() of the window tests: an application on the offscreen platform unless a display is
// chosen, so the tests (and their discovery at build time) run without one. On Windows they
// run on Windows' own platform: Wine passes no QT_ variable on to the program.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
#ifdef _WIN32
  // Windows' own file dialogs run a modal loop of their own that a test cannot answer; the
  // tests check how the dialogs are set up, which Qt's own dialogs show as well.
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
#else
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
