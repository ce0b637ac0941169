/*
 * Shared support for the window tests. WindowFixture builds a main window on test ports and, when
 * destroyed, fails the test for error boxes nobody asserted. The other helpers read the list, copy
 * assets, answer modal boxes and change settings folders or environment variables.
 */
#include "gui/gui_support.h"

#include <QApplication>
#include <QSettings>

namespace kelvane::test {

WindowFixture::WindowFixture(bool withAssets) : WindowFixture(withAssets, [](WindowFixture&) {}) {}

WindowFixture::WindowFixture(bool withAssets, const std::function<void(WindowFixture&)>& before) {
  if (withAssets) CopyAssets(programFolder.path());
  shell.programFolder = programFolder.path().string();
  // Runs when the folder and assets are ready but before the window exists, so a test can prepare
  // what the window's constructor will find.
  before(*this);
  window = std::make_unique<MainWindow>(
      MainWindowPorts{errors, yield, dialogs, settings, shell, platform::NativeFileSystem()});
}

WindowFixture::~WindowFixture() {
  // A skin applies to the whole application, which the tests share.
  qApp->setStyleSheet(QString());
  if (allowUnassertedErrorBoxes) return;
  // Messages before this index were already asserted by the test.
  for (std::size_t i = errors.asserted; i < errors.messages.size(); ++i) {
    ADD_FAILURE() << "an error box the test did not expect: " << errors.messages[i];
  }
}

namespace {
std::filesystem::path& TheQtSettingsFolder() {
  static std::filesystem::path folder;
  return folder;
}
}  // namespace

void SetQtSettingsFolder(const std::filesystem::path& folder) {
  // Only the first folder is remembered, so a test can switch to its own and later return to the
  // run's.
  if (TheQtSettingsFolder().empty()) TheQtSettingsFolder() = folder;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     QString::fromStdString(folder.string()));
}

const std::filesystem::path& QtSettingsFolder() { return TheQtSettingsFolder(); }

std::vector<std::string> EntriesOf(FileList& list) {
  std::vector<std::string> entries;
  for (int i = 1; i <= list.EntryCount(); ++i) entries.push_back(list.EntryText(i));
  return entries;
}

void CopyAssets(const std::filesystem::path& folder) {
  const std::filesystem::path assets = KELVANE_ASSETS_DIR;
  std::filesystem::create_directories(folder / "x");
  for (const char* name : {"x/o.cjs", "HAND-M.CUR", "drag.ico"}) {
    std::filesystem::copy_file(assets / name, folder / name);
  }
}

void Answer(QDialog* dialog, bool accept) {
  if (accept) {
    dialog->accept();
  } else {
    dialog->reject();
  }
}

void WithModalBox(const std::function<void()>& action, const std::function<void(QWidget*)>& then) {
  bool seen = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (QWidget* box = QApplication::activeModalWidget()) {
      poll.stop();
      seen = true;
      then(box);
      box->close();
    }
  });
  // The action may block in the box's own event loop; the timer still fires there, and closing the
  // box lets the action return.
  poll.start(10);
  action();
  poll.stop();
  if (!seen) throw std::runtime_error("no modal box was shown");
}

EnvironmentSet::EnvironmentSet(const char* name, const std::string& value)
    : name_(name), before_(qgetenv(name)) {
  qputenv(name, QByteArray::fromStdString(value));
}

EnvironmentSet::~EnvironmentSet() {
  // Null means the variable was not set before, so it is removed and not left empty.
  if (before_.isNull()) {
    qunsetenv(name_);
  } else {
    qputenv(name_, before_);
  }
}

}  // namespace kelvane::test
