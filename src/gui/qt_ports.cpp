#include "gui/qt_ports.h"

#include <cstdio>
#include <cstdlib>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTime>
#include <QUrl>

namespace kelvane {

QString MessageForDisplay(const std::string& message) {
  QString text = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

void QtErrorReporter::ShowErrorBox(const std::string& message) {
  QMessageBox box(
      QMessageBox::Warning,
      QString::fromUtf8(kErrorBoxTitle.data(), static_cast<qsizetype>(kErrorBoxTitle.size())),
      MessageForDisplay(message), QMessageBox::Ok, parent_);
  box.exec();
}

void EventLoopYield::Yield() { QCoreApplication::processEvents(); }

void EndProcessNow() {
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace kelvane

namespace kelvane {

namespace {

QString FromBytes(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void QtDialogs::ShowMessage(const std::string& text, const std::string& title) {
  QMessageBox box(QMessageBox::NoIcon, FromBytes(title), MessageForDisplay(text), QMessageBox::Ok,
                  parent_);
  box.exec();
}

std::vector<std::string> QtDialogs::GetOpenFileNames(const OpenFileRequest& request) {
  // A fresh dialog each time, so an earlier choice is never offered again.
  QFileDialog dialog(parent_, FromBytes(request.title));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(request.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  dialog.setNameFilter(FromBytes(request.filter));
  dialog.selectFile(QFile::decodeName(QByteArray::fromStdString(request.fileName)));
  std::vector<std::string> paths;
  if (dialog.exec() != QDialog::Accepted) return paths;
  for (const QString& file : dialog.selectedFiles()) {
    paths.push_back(QFile::encodeName(file).toStdString());
  }
  return paths;
}

std::string QtDialogs::InputBox(const std::string& prompt, const std::string& title,
                                const std::string& defaultAnswer) {
  QInputDialog dialog(parent_);
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setWindowTitle(FromBytes(title));
  dialog.setLabelText(MessageForDisplay(prompt));
  dialog.setTextValue(FromBytes(defaultAnswer));
  if (dialog.exec() != QDialog::Accepted) return std::string();
  return dialog.textValue().toStdString();
}

std::string QtDialogs::PickFolder(const std::string& title, const std::string& startFolder) {
  QFileDialog dialog(parent_, FromBytes(title));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  // Opened in the start folder's parent with the start folder selected, when it exists.
  const QFileInfo start(QFile::decodeName(QByteArray::fromStdString(startFolder)));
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
  return QFile::encodeName(chosen.front()).toStdString();
}

bool QtDialogs::AskYesNo(const std::string& text, const std::string& title) {
  QMessageBox box(QMessageBox::NoIcon, FromBytes(title), MessageForDisplay(text),
                  QMessageBox::Yes | QMessageBox::No, parent_);
  return box.exec() == QMessageBox::Yes;
}

QtShell::QtShell()
    : generator_(static_cast<std::mt19937::result_type>(
          QTime::currentTime().msecsSinceStartOfDay() / 1000)) {}

void QtShell::OpenWebAddress(const std::string& address) {
  QDesktopServices::openUrl(QUrl(FromBytes(address)));
}

void QtShell::OpenFolder(const std::string& folder) {
  QDesktopServices::openUrl(
      QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(folder))));
}

std::string QtShell::DesktopFolder() {
  return QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation))
      .toStdString();
}

double QtShell::RandomDraw() {
  return std::uniform_real_distribution<double>(0.0, 1.0)(generator_);
}

}  // namespace kelvane
