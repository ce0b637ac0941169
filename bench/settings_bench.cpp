// What one settings write costs, synced to disk, as every keystroke in the output folder
// box makes one: 200 writes of a growing text into a scratch INI file; prints the mean and
// the slowest.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include "gui/qt_settings.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  kelvane::QtSettingsStore store(dir.filePath(QStringLiteral("settings.ini")));
  // A store of the usual size: every key present.
  for (const kelvane::SettingKey& setting : kelvane::settings::kAll) {
    store.Write(setting.key, "/home/user/Documents/some folder/");
  }
  constexpr int kWrites = 200;
  std::string text;
  double total = 0;
  double slowest = 0;
  for (int i = 0; i < kWrites; ++i) {
    text += static_cast<char>('a' + i % 26);
    const auto start = std::chrono::steady_clock::now();
    store.Write("Text1", text);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    total += ms;
    slowest = std::max(slowest, ms);
  }
  std::printf("%d synced writes: mean %.2f ms, slowest %.2f ms\n", kWrites, total / kWrites,
              slowest);
  return 0;
}
