/*
 * Shows messages and the file chooser as modal Qt dialogs, turning byte strings into QString on
 * the way in and chosen paths back into bytes on the way out. Message texts are decoded as UTF-8
 * and get uniform line breaks, while file names go through Qt's own file name coding.
 */
#include "shell/qt_ports.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

namespace kelvane {

QString MessageForDisplay(const std::string& message) {
  QString text = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
  // The pair goes before the lone CR: the other way round, "a\r\nb" would become two line breaks
  // instead of one.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

void QtErrorReporter::ShowErrorBox(const std::string& message) {
  QMessageBox box(QMessageBox::Warning, QString::fromUtf8(kErrorBoxTitle.data(),
                                                          static_cast<qsizetype>(kErrorBoxTitle.size())),
                  MessageForDisplay(message), QMessageBox::Ok, parent_);
  box.exec();
}

// Handlers of waiting events run inside this call, so state they touch can differ when it returns.
void EventLoopYield::Yield() { QCoreApplication::processEvents(); }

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
  // encodeName below undoes this decoding, so names go both ways by one rule.
  dialog.selectFile(QFile::decodeName(QByteArray::fromStdString(request.fileName)));
  std::vector<std::string> paths;
  if (dialog.exec() != QDialog::Accepted) return paths;
  for (const QString& file : dialog.selectedFiles()) {
    paths.push_back(QFile::encodeName(file).toStdString());
  }
  return paths;
}

}  // namespace kelvane
