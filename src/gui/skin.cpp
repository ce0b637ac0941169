/*
 * Loads a style sheet and sets it on the application, the window or both, as the options say; a
 * load must succeed before ApplyWindow. A separate function shortens product names to titles.
 */
#include "gui/skin.h"

#include <QApplication>
#include <QFile>
#include <QWidget>

#include "base/error_trap.h"
#include "base/paths.h"
#include "gui/text.h"

namespace kelvane {

void SkinFramework::LoadSkinFromFile(const std::string& path, const QString& section) {
  (void)section;
  QFile file(QStringFromPath(path));
  if (!file.open(QIODevice::ReadOnly)) {
    throw Failure("Cannot load the skin file " + DisplayText(path) + ": " +
                  Utf8FromQString(file.errorString()));
  }
  const QByteArray bytes = file.readAll();
  // readAll reports no failure itself. Throwing here leaves a sheet loaded earlier in place.
  if (file.error() != QFileDevice::NoError) {
    throw Failure("Cannot read the skin file " + DisplayText(path) + ": " +
                  Utf8FromQString(file.errorString()));
  }
  styleSheet_ = QString::fromUtf8(bytes);
  loaded_ = true;
}

void SkinFramework::ApplyWindow(QWidget* window) {
  if (!loaded_) throw Failure("No skin is loaded");
  // Hover hints and message boxes are windows of their own: they follow the skin only
  // when the sheet is the application's.
  if (skinDialogs_ || skinToolTips_) qApp->setStyleSheet(styleSheet_);
  if (applyOptions_ & kApplyToControls) window->setStyleSheet(styleSheet_);
}

QString ApplicationTitleFor(const QString& productName) {
  QString title = productName;
  // The first cut comes before the length test, so short names lose a word too: "Alpha Beta 2"
  // becomes "Alpha Beta". Running out of spaces ends the loop, even above 40 characters.
  do {
    const qsizetype space = title.lastIndexOf(QLatin1Char(' '));
    if (space < 0) break;
    title.truncate(space);
  } while (title.size() > 40);
  return title;
}

}  // namespace kelvane
