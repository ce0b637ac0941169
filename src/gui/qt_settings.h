#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QSettings>
#include <QString>

#include "base/settings.h"

namespace kelvane {

// The settings store over QSettings: organisation and application "Quorvane", group
// "Kelvane", in a file (~/.config/Quorvane/Quorvane.conf) or, on Windows, the registry
// (HKEY_CURRENT_USER\Software\Quorvane\Quorvane). Every write is synced, so it is stored
// when Write returns.
//
// The file is read and written only when it is a plain file or not there yet. Anything
// else at its path (a pipe would hang the first read; a link to a device would have the
// first save replace the device) leaves the store unusable: the first read or write
// fails once, so the user is told, and from then on every read gives the default and
// nothing is saved.
class QtSettingsStore final : public SettingsStore {
 public:
  // The user's own store.
  QtSettingsStore();
  // A store in one INI file, for tests and tools.
  explicit QtSettingsStore(const QString& iniFile);

  // The store's file: the path it reads and writes, when it may.
  const QString& file() const { return file_; }

  using SettingsStore::Read;
  std::string Read(std::string_view key, std::string_view absentDefault) override;
  void Write(std::string_view key, const std::string& text) override;

 private:
  void Open();
  // Throws the reason the store cannot be used, the first time only.
  void TellUnusableOnce();

  QString file_;
  std::string unusable_;  // why the file is not used; empty when it is
  bool told_ = false;
  std::function<std::unique_ptr<QSettings>()> open_;
  std::unique_ptr<QSettings> settings_;
  bool failed_ = false;  // the last write failed
};

}  // namespace kelvane
