#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/modes.h"

namespace kelvane {

// One remembered value: its key and the text read when it is absent.
struct SettingKey {
  std::string_view key;
  std::string_view absentDefault;
};

// The setting that keeps a mode button's state: its design name, "1" for the button chosen
// at the first start.
constexpr SettingKey ModeSetting(const ModeButton& mode) {
  return {mode.button, mode.settingDefault};
}

// Every value the program keeps between runs, in one table: the mode buttons' states
// (ModeSetting of each of kModeButtons) and these. "Text1" has no fixed default: its caller
// passes the desktop folder.
namespace settings {
inline constexpr SettingKey kOutputFolder{"Text1", ""};
inline constexpr SettingKey kLastFolderDot{"LastFolderDot", ""};
inline constexpr SettingKey kLastFolder{"LastFolder", ""};
inline constexpr SettingKey kExtension{"Extension", "*"};
inline constexpr SettingKey kSnapshot{"Snapshot", ""};
inline constexpr auto kAll = [] {
  std::array<SettingKey, std::size(kModeButtons) + 5> all{};
  std::size_t at = 0;
  for (const ModeButton& mode : kModeButtons) all[at++] = ModeSetting(mode);
  for (const SettingKey& key :
       {kOutputFolder, kLastFolderDot, kLastFolder, kExtension, kSnapshot}) {
    all[at++] = key;
  }
  return all;
}();
}  // namespace settings

// The per-user settings store under the program's address. Values are texts. A write is on
// disk when it returns; a write that cannot be made throws Failure.
class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  virtual std::string Read(std::string_view key, std::string_view absentDefault) = 0;
  virtual void Write(std::string_view key, const std::string& text) = 0;

  std::string Read(const SettingKey& setting) { return Read(setting.key, setting.absentDefault); }
};

// "True" or "False".
std::string TruthText(bool value);

// "True" and "False" in any letter case, and any decimal number (zero is false, any other
// number true); anything else throws Failure.
bool ParseTruth(std::string_view text);

}  // namespace kelvane
