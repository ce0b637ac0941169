#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QString>
#include <QTimer>

#include "gui/main_window.h"
#include "support/test_support.h"

// Test failures show a QString as text.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace kelvane::test {

// A window over a temporary program folder, its error boxes and dialogs recorded. A test
// that ends with an error box it did not look at (through errors.Lines()) fails, unless it
// sets allowUnassertedErrorBoxes.
struct WindowFixture {
  // With assets, the skin and pointer files of the build are copied beside the "program".
  explicit WindowFixture(bool withAssets = false);
  // Before the window exists, so that its start-up sees the store and shell as set here.
  WindowFixture(bool withAssets, const std::function<void(WindowFixture&)>& before);
  ~WindowFixture();
  TempDir programFolder;
  RecordingReporter errors;
  HookYield yield;
  ScriptedDialogs dialogs;
  MemorySettings settings;
  FakeShell shell;
  bool allowUnassertedErrorBoxes = false;
  std::unique_ptr<MainWindow> window;
};

// The texts of the list's entries, first to last.
std::vector<std::string> EntriesOf(FileList& list);

// Copies the program's shipped files (skin, pointers) into folder.
void CopyAssets(const std::filesystem::path& folder);

// Where Qt keeps its own settings (QtProject) for the user, for the rest of the test program
// or until set again; QtSettingsFolder() tells the folder the test program set.
void SetQtSettingsFolder(const std::filesystem::path& folder);
const std::filesystem::path& QtSettingsFolder();

// Closes a dialog as OK (accept) or Cancel would.
void Answer(QDialog* dialog, bool accept);

// Runs then() on the modal box that action opens, then closes the box.
void WithModalBox(const std::function<void()>& action, const std::function<void(QWidget*)>& then);

// Sets an environment variable for its own life, then puts back what was there (or unsets
// it), also when the test fails on the way.
class EnvironmentSet {
 public:
  EnvironmentSet(const char* name, const std::string& value);
  ~EnvironmentSet();
  EnvironmentSet(const EnvironmentSet&) = delete;
  EnvironmentSet& operator=(const EnvironmentSet&) = delete;

 private:
  const char* name_;
  QByteArray before_;
};

}  // namespace kelvane::test
