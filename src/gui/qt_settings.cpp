#include "gui/qt_settings.h"

#include <QDateTime>
#include <QFile>

#include "base/error_trap.h"
#include "gui/text.h"

namespace kelvane {
namespace {

const QString kGroup = QStringLiteral("Kelvane");

QString Q(std::string_view text) { return QStringFromUtf8(text); }

}  // namespace

QtSettingsStore::QtSettingsStore()
    : open_([] {
        return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                           QStringLiteral("Quorvane"), QStringLiteral("Quorvane"));
      }) {
  Open();
}

QtSettingsStore::QtSettingsStore(const QString& iniFile)
    : open_([iniFile] { return std::make_unique<QSettings>(iniFile, QSettings::IniFormat); }) {
  Open();
}

// A damaged settings file reads as empty, so every value takes its default, but QSettings
// would never write it again. It is kept beside, under another name, and the store starts
// afresh.
void QtSettingsStore::Open() {
  settings_ = open_();
  if (settings_->status() != QSettings::FormatError) return;
  const QString file = settings_->fileName();
  const QString aside = file + QStringLiteral(".damaged-") +
                        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
  settings_.reset();
  QFile::rename(file, aside);
  settings_ = open_();
}

std::string QtSettingsStore::Read(std::string_view key, std::string_view absentDefault) {
  const QVariant value = settings_->value(kGroup + QLatin1Char('/') + Q(key));
  if (!value.isValid()) return std::string(absentDefault);
  return Utf8FromQString(value.toString());
}

void QtSettingsStore::Write(std::string_view key, const std::string& text) {
  // QSettings keeps the first error it met for good, so a store whose last write failed is
  // opened afresh, now that the file may be writable again, and the write judged alone.
  if (failed_) {
    settings_.reset();
    settings_ = open_();
    failed_ = false;
  }
  settings_->setValue(kGroup + QLatin1Char('/') + Q(key), Q(text));
  settings_->sync();
  if (settings_->status() == QSettings::AccessError) {
    failed_ = true;
    throw Failure("Cannot save the setting " + std::string(key) + " in " +
                  PathFromQString(settings_->fileName()));
  }
}

}  // namespace kelvane
