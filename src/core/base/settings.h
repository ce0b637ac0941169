#pragma once

#include <string>
#include <string_view>

namespace kelvane {

// One remembered value: its key and the text read when it is absent.
struct SettingKey {
  std::string_view key;
  std::string_view absentDefault;
};

// Every value the program keeps between runs, in one table. "outputFolderBox" has no fixed default:
// its caller passes the desktop folder.
namespace settings {
inline constexpr SettingKey kMode1{"Option1", "1"};
inline constexpr SettingKey kMode2{"Option2", "0"};
inline constexpr SettingKey kMode3{"Option3", "0"};
inline constexpr SettingKey kOutputFolder{"Text1", ""};
inline constexpr SettingKey kLastFolderDot{"LastFolderDot", ""};
inline constexpr SettingKey kLastFolder{"LastFolder", ""};
inline constexpr SettingKey kExtension{"Extension", "*"};
inline constexpr SettingKey kSnapshot{"Snapshot", ""};
inline constexpr SettingKey kAll[] = {kMode1,         kMode2,      kMode3,     kOutputFolder,
                                      kLastFolderDot, kLastFolder, kExtension, kSnapshot};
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
