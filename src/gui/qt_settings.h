#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QSettings>
#include <QString>

#include "base/settings.h"

namespace kelvane {

// The settings store over QSettings: organisation and application "Quorvane", group
// "Kelvane". Every write is synced, so it is on disk when Write returns.
class QtSettingsStore final : public SettingsStore {
 public:
  // The user's own store.
  QtSettingsStore();
  // A store in one INI file, for tests and tools.
  explicit QtSettingsStore(const QString& iniFile);

  using SettingsStore::Read;
  std::string Read(std::string_view key, std::string_view absentDefault) override;
  void Write(std::string_view key, const std::string& text) override;

 private:
  void Open();

  std::function<std::unique_ptr<QSettings>()> open_;
  std::unique_ptr<QSettings> settings_;
  bool failed_ = false;  // the last write failed
};

}  // namespace kelvane
