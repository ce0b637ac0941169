#include "gui/qt_ports.h"

#include <cstdio>
#include <cstdlib>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QTime>
#include <QUrl>

#include "gui/text.h"
#include "platform/file_system.h"

namespace kelvane {

QString MessageForDisplay(const std::string& message) {
  QString text = QStringFromUtf8(message);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

namespace {

// Boxes show what they are given as it is: a file name such as "<font size=7>...<a href=...>"
// would otherwise be drawn as rich text, with a live link.
void ShowPlain(QMessageBox& box) {
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace

QtDialogStateKept::QtDialogStateKept() {
  QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
  hadAny_ = !settings.allKeys().isEmpty();
  settings.beginGroup(QStringLiteral("FileDialog"));
  for (const QString& key : settings.allKeys()) before_.insert(key, settings.value(key));
}

QtDialogStateKept::~QtDialogStateKept() {
  QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
  if (!hadAny_) {
    settings.clear();
    return;
  }
  settings.beginGroup(QStringLiteral("FileDialog"));
  for (const QString& key : settings.allKeys()) {
    if (!before_.contains(key)) settings.remove(key);
  }
  for (auto at = before_.cbegin(); at != before_.cend(); ++at)
    settings.setValue(at.key(), at.value());
}

void QtErrorReporter::ShowErrorBox(const std::string& message) {
  QMessageBox box(QMessageBox::Warning, QStringFromUtf8(kErrorBoxTitle), MessageForDisplay(message),
                  QMessageBox::Ok, parent_);
  ShowPlain(box);
}

void EventLoopYield::Yield() { QCoreApplication::processEvents(); }

void EndProcessNow() {
  std::fflush(nullptr);
  std::_Exit(0);
}

void QtDialogs::ShowMessage(const std::string& text, const std::string& title) {
  QMessageBox box(QMessageBox::NoIcon, QStringFromUtf8(title), MessageForDisplay(text),
                  QMessageBox::Ok, parent_);
  ShowPlain(box);
}

std::vector<std::string> QtDialogs::GetOpenFileNames(const OpenFileRequest& request) {
  // A fresh dialog each time, so an earlier choice is never offered again.
  const QtDialogStateKept kept;
  QFileDialog dialog(parent_, QStringFromUtf8(request.title));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(request.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  dialog.setNameFilter(QStringFromUtf8(request.filter));
  dialog.selectFile(QStringFromPath(request.fileName));
  // Started in its own folder (a double-click on kelvane.exe), the dialog would open among
  // the program's files; it opens in the user's documents then.
  if (QDir::current() == QDir(QCoreApplication::applicationDirPath())) {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) dialog.setDirectory(documents);
  }
  std::vector<std::string> paths;
  if (dialog.exec() != QDialog::Accepted) return paths;
  for (const QString& file : dialog.selectedFiles()) paths.push_back(PathFromQt(file));
  return paths;
}

std::string QtDialogs::InputBox(const std::string& prompt, const std::string& title,
                                const std::string& defaultAnswer) {
  QInputDialog dialog(parent_);
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setWindowTitle(QStringFromUtf8(title));
  dialog.setLabelText(MessageForDisplay(prompt));
  for (QLabel* label : dialog.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
  dialog.setTextValue(QStringFromUtf8(defaultAnswer));
  if (dialog.exec() != QDialog::Accepted) return std::string();
  return Utf8FromQString(dialog.textValue());
}

std::string QtDialogs::PickFolder(const std::string& title, const std::string& startFolder) {
  const QtDialogStateKept kept;
  QFileDialog dialog(parent_, QStringFromUtf8(title));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  // Opened in the start folder's parent with the start folder selected, when it exists.
  const QFileInfo start(QStringFromPath(startFolder));
  if (!startFolder.empty() && start.isDir()) {
    if (start.isRoot()) {
      dialog.setDirectory(start.absoluteFilePath());
    } else {
      dialog.setDirectory(start.absolutePath());
      dialog.selectFile(start.fileName());
    }
  }
  if (dialog.exec() != QDialog::Accepted) return std::string();
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return std::string();
  return PathFromQt(chosen.front());
}

bool QtDialogs::AskYesNo(const std::string& text, const std::string& title) {
  QMessageBox box(QMessageBox::NoIcon, QStringFromUtf8(title), MessageForDisplay(text),
                  QMessageBox::Yes | QMessageBox::No, parent_);
  box.setTextFormat(Qt::PlainText);
  return box.exec() == QMessageBox::Yes;
}

QtShell::QtShell()
    : generator_(static_cast<std::mt19937::result_type>(
          QTime::currentTime().msecsSinceStartOfDay() / 1000)) {}

void QtShell::OpenWebAddress(const std::string& address) {
  QDesktopServices::openUrl(QUrl(QStringFromUtf8(address)));
}

void QtShell::OpenFolder(const std::string& folder) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(QStringFromPath(folder)));
}

std::string QtShell::DesktopFolder() {
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
#ifndef _WIN32
  // The XDG desktop folder (user-dirs.dirs, as xdg-user-dir reads it) need not exist: a fresh
  // account or a server has none, and an output folder that is not there fails every run.
  if (!QFileInfo(desktop).isDir()) return PathFromQt(QDir::homePath());
#endif
  return PathFromQt(desktop);
}

std::string QtShell::ProgramFolder() {
  return platform::ProgramFolderFor(PathFromQt(QCoreApplication::applicationDirPath()),
                                    platform::NativeFileSystem());
}

double QtShell::RandomDraw() {
  return std::uniform_real_distribution<double>(0.0, 1.0)(generator_);
}

}  // namespace kelvane
