#pragma once

#include <string>
#include <string_view>

#include "base/error_trap.h"
#include "base/settings.h"
#include "platform/file_system.h"
#include "ports/dialog_port.h"
#include "ports/file_list_port.h"
#include "ports/shell_port.h"
#include "ports/window_port.h"
#include "ports/yield_port.h"

namespace kelvane {

inline constexpr std::string_view kSampleKey = "quillfen";
inline constexpr std::string_view kLoadSamplesLocation =
    "in Tarnwick2021/08/31.Form1.PushButton9_Click ";
inline constexpr std::string_view kOpenSamplesQuestion =
    "Would you like this software to open the folder where these sample files are stored (so "
    "that you can view them before working with them)?";
// The scrambling counts in signed 16-bit numbers.
inline constexpr std::size_t kSampleRecordLimit = 32767;

// An additive scrambling of the bytes of text with the bytes of key, in codes 1 to 255;
// decoding undoes encoding exactly for every byte from 1 to 255. Yields before each byte.
// A text longer than 32767 bytes throws Failure.
std::string EncodeSampleRecord(std::string_view text, std::string_view key, YieldPort& yield);
std::string DecodeSampleRecord(std::string_view text, std::string_view key, YieldPort& yield);

// The sample folder: the program folder followed by "/Samples".
std::string SampleFolder(const std::string& programFolder);

// What taking the sample record works with.
struct SampleRecordPorts {
  SettingsStore& settings;
  ShellPort& shell;  // the program folder
  YieldPort& yield;
  platform::FileSystem& fileSystem;
};

// Records the full paths of the files in the sample folder, scrambled, under "Snapshot".
void TakeSampleRecord(const SampleRecordPorts& ports);

// The sample record as stored under "Snapshot", unscrambled: paths joined by "|". The
// stored text keeps each scrambled byte as the character of that code, as many characters
// as the record has bytes.
std::string ReadSampleRecord(SettingsStore& settings, YieldPort& yield);

// What Load Sample/Example Files works with.
struct SamplePorts {
  SettingsStore& settings;
  DialogPort& dialogs;
  ShellPort& shell;
  FileListPort& list;
  WindowPort& window;
  ErrorReporter& reporter;
  YieldPort& yield;
};

// Adds the recorded sample files that still exist and are not listed yet, then offers to
// open the sample folder. Unchecked: failures reach the caller.
void LoadSampleFiles(const SamplePorts& ports);

// Load Sample/Example Files: LoadSampleFiles under its trap.
void LoadSamples(const SamplePorts& ports);

}  // namespace kelvane
