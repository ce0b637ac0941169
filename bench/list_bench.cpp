// How long the shown file list takes to add 100,000 entries and draw them: from the first
// AddEntry until the list has laid out the rows and painted. Prints each round's time and
// the median. Runs on the offscreen platform unless a display is chosen.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QTreeView>

#include "bench_ports.h"
#include "gui/main_window.h"
#include "gui/qt_settings.h"
#include "gui/text.h"

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  constexpr int kEntries = 100000;
  constexpr int kRounds = 5;

  std::vector<double> seconds;
  for (int round = 0; round < kRounds; ++round) {
    kelvane::bench::PrintingReporter errors;
    kelvane::NoYield yield;
    kelvane::bench::PrintingDialogs dialogs;
    kelvane::bench::QuietShell shell;
    kelvane::QtSettingsStore settings(kelvane::QStringFromPath(
        (std::filesystem::temp_directory_path() / "kelvane-list-bench.ini").string()));
    kelvane::MainWindow window(
        {errors, yield, dialogs, settings, shell, kelvane::platform::NativeFileSystem()});
    window.show();
    QApplication::processEvents();

    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kEntries; ++i) {
      window.fileList().AddEntry("/home/user/Documents/reports/2026/report-" + std::to_string(i) +
                                 ".txt");
    }
    QApplication::processEvents();  // the rows reach the view
    window.fileList().EnsureEntryVisible(kEntries);
    window.listView->viewport()->repaint();  // and are drawn
    const auto end = std::chrono::steady_clock::now();

    if (window.listView->model()->rowCount() != kEntries) {
      std::fprintf(stderr, "the list shows %d rows\n", window.listView->model()->rowCount());
      return 1;
    }
    seconds.push_back(std::chrono::duration<double>(end - start).count());
    std::printf("round %d: %d entries added and shown in %.3f s\n", round + 1, kEntries,
                seconds.back());
  }
  std::sort(seconds.begin(), seconds.end());
  std::printf("median: %.3f s\n", seconds[kRounds / 2]);
  return 0;
}
