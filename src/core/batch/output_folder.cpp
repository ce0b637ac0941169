/*
 * Stores the mode buttons' states and carries a folder pick from the stored setting through the
 * dialog to the window's box.
 */
#include "batch/output_folder.h"

#include "base/paths.h"
#include "folders/folder_picker.h"

namespace kelvane {

void SaveModeButtons(SettingsStore& settings, RemovalMode chosen) {
  for (const ModeButton& mode : kModeButtons) {
    settings.Write(ModeSetting(mode).key, TruthText(mode.mode == chosen));
  }
}

// The handler's numbered steps, 100 to 108; an error box names the step that failed.
void BrowseOutputFolder(const BrowseOutputFolderPorts& ports) {
  ErrorTrap trap(ports.reporter, kBrowseOutputFolderLocation);
  SettingsStore& settings = ports.settings;
  std::string& rememberedFolder = ports.rememberedFolder;
  trap.step(100, [&] { rememberedFolder = settings.Read(settings::kLastFolderDot); });
  std::string chosen;
  trap.step(100, [&] {
    chosen = BrowseForFolder(ports.dialogs, std::string(kSelectFolderTitle), rememberedFolder);
  });
  bool cancelled = false;
  trap.step(102, [&] { cancelled = chosen.empty(); });
  // A dialog step that fails leaves chosen empty as well, so it ends here like a cancel, with the
  // stored folder untouched.
  if (cancelled) return;
  trap.step(104, [&] { rememberedFolder = chosen; });
  trap.step(104, [&] { settings.Write(settings::kLastFolderDot.key, chosen); });
  // back() needs a non-empty text, which the return above ensures. With '/' as separator, "/out"
  // is shown as "/out/", while "/" stays as it is.
  if (trap.test(104, [&] { return chosen.back() != kSeparator; })) {
    trap.step(106, [&] { ports.window.SetOutputFolderText(chosen + kSeparator); });
  } else {
    trap.step(108, [&] { ports.window.SetOutputFolderText(chosen); });
  }
}

}  // namespace kelvane
