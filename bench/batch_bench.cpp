// Start Removing in the real window (offscreen unless a display is chosen) over every file
// of a folder, in name order, in mode 1 into an output folder; prints the run's own time.
// With --make COUNT BYTES it first writes COUNT typical texts of BYTES each into the folder.
// Usage: batch_bench [--make COUNT BYTES] INDIR OUTDIR
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>

#include "bench_ports.h"
#include "gui/main_window.h"
#include "gui/qt_ports.h"
#include "gui/qt_settings.h"
#include "gui/text.h"
#include "texts.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::vector<std::string> args(argv + 1, argv + argc);
  long makeCount = 0;
  long makeBytes = 0;
  if (args.size() >= 3 && args[0] == "--make") {
    makeCount = std::atol(args[1].c_str());
    makeBytes = std::atol(args[2].c_str());
    args.erase(args.begin(), args.begin() + 3);
  }
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: batch_bench [--make COUNT BYTES] INDIR OUTDIR\n");
    return 2;
  }
  const fs::path in = args[0];
  const fs::path out = args[1];
  if (makeCount > 0) {
    fs::create_directories(in);
    for (long i = 0; i < makeCount; ++i) {
      const std::string text = kelvane::bench::TypicalText(static_cast<std::size_t>(makeBytes),
                                                           static_cast<std::uint32_t>(i + 1));
      std::ofstream(in / ("text-" + std::to_string(i) + ".txt"), std::ios::binary) << text;
    }
    std::printf("wrote %ld files of %ld bytes into %s\n", makeCount, makeBytes, in.c_str());
    return 0;
  }

  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  kelvane::bench::PrintingReporter errors;
  kelvane::EventLoopYield yield;
  kelvane::bench::PrintingDialogs dialogs;
  // The options and folder box write their settings: into a scratch file, not the user's.
  const fs::path settingsFile = fs::temp_directory_path() / "kelvane-batch-bench.ini";
  kelvane::QtSettingsStore settings(kelvane::QStringFromPath(settingsFile.string()));
  kelvane::bench::QuietShell shell;
  kelvane::MainWindow window(
      {errors, yield, dialogs, settings, shell, kelvane::platform::NativeFileSystem()});
  window.show();

  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(in)) files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  for (const std::string& file : files) window.fileList().AddEntry(file);
  window.outputFolderBox->setText(kelvane::QStringFromPath(out.string()));
  window.modeButtons[0]->setChecked(true);
  QApplication::processEvents();

  const auto start = std::chrono::steady_clock::now();
  window.StartRemoving();
  const auto end = std::chrono::steady_clock::now();
  std::printf("%zu files in %.3f s\n", files.size(),
              std::chrono::duration<double>(end - start).count());
  return 0;
}
