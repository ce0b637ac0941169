#include "shell/qt_ports.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace kelvane {

QString MessageForDisplay(const std::string& message) {
  QString text = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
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

void EventLoopYield::Yield() { QCoreApplication::processEvents(); }

}  // namespace kelvane
