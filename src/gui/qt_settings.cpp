#include "gui/qt_settings.h"

#include <QDateTime>
#include <QFile>
#include <QStandardPaths>

#include "base/error_trap.h"
#include "base/paths.h"
#include "gui/text.h"
#include "platform/files.h"

namespace kelvane {
namespace {

const QString kGroup = QStringLiteral("Kelvane");

QString Q(std::string_view text) { return QStringFromUtf8(text); }

#ifndef _WIN32
// Where QSettings keeps the user's store for organisation and application "Quorvane" on
// this platform; named here so that the file can be looked at before QSettings reads it.
QString UserStoreFile() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/Quorvane/Quorvane.conf");
}
#endif

// Why the file must not be read or written; empty when it may.
std::string UnusableBecause(const QString& file) {
  const std::string path = PathFromQt(file);
  platform::FileKind found;
  try {
    found = platform::StatPath(path).kind;
  } catch (const Failure&) {
    return {};  // not there yet: QSettings makes it
  }
  if (found == platform::FileKind::kFile) return {};
  const char* kind = found == platform::FileKind::kPipe     ? "a pipe"
                     : found == platform::FileKind::kDevice ? "a device"
                     : found == platform::FileKind::kFolder ? "a folder"
                                                            : "not a plain file";
  return "The settings file \"" + DisplayText(path) + "\" is " + kind +
         ", so Kelvane runs with its default settings and saves none of your choices.";
}

}  // namespace

#ifdef _WIN32
// Windows keeps a user's settings in the registry, under the same names as the file
// elsewhere: HKEY_CURRENT_USER, Software, Quorvane, Quorvane, group Kelvane.
QtSettingsStore::QtSettingsStore()
    : file_(QStringLiteral("HKEY_CURRENT_USER\\Software\\Quorvane\\Quorvane")), open_([] {
        return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                           QStringLiteral("Quorvane"), QStringLiteral("Quorvane"));
      }) {
  Open();
}
#else
QtSettingsStore::QtSettingsStore() : QtSettingsStore(UserStoreFile()) {}
#endif

QtSettingsStore::QtSettingsStore(const QString& iniFile)
    : file_(iniFile),
      unusable_(UnusableBecause(iniFile)),
      open_([iniFile] { return std::make_unique<QSettings>(iniFile, QSettings::IniFormat); }) {
  if (unusable_.empty()) Open();
}

void QtSettingsStore::TellUnusableOnce() {
  if (told_) return;
  told_ = true;
  throw Failure(unusable_);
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
  if (!unusable_.empty()) {
    TellUnusableOnce();
    return std::string(absentDefault);
  }
  const QVariant value = settings_->value(kGroup + QLatin1Char('/') + Q(key));
  if (!value.isValid()) return std::string(absentDefault);
  return Utf8FromQString(value.toString());
}

void QtSettingsStore::Write(std::string_view key, const std::string& text) {
  if (!unusable_.empty()) {
    TellUnusableOnce();
    return;
  }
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
                  PathFromQt(settings_->fileName()));
  }
}

}  // namespace kelvane
