#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error_trap.h"
#include "engine/file_reading.h"
#include "engine/line_breaks.h"
#include "engine/units.h"

namespace kelvane {

inline constexpr std::string_view kRemoveAllLineBreakLocation =
    "in Tarnwick2021/08/31.AddRemove.RemoveAllLineBreak ";

// Rewrites the line breaks of the input file by mode into the output file, replacing any
// file there (the output may be the input itself). Failures are shown through reporter,
// each with the number of the step that failed; they never reach the caller.
void RemoveAllLineBreak(const std::string& input, const std::string& output, RemovalMode mode,
                        ErrorReporter& reporter);

// How a file is rewritten: the mode, what counts as a line break, and how its bytes are
// taken. The defaults are the window's.
struct RemovalOptions {
  RemovalMode mode = RemovalMode::kCollapseBreaks;
  LineBreaks lineBreaks = LineBreaks::kCrLf;
  TextEncoding encoding = TextEncoding::kBytes;
};

// The same, where the caller already knows the output must not be written: outputRefused,
// when not empty, is the reason, reported as the failure to open the output.
void RemoveAllLineBreak(const std::string& input, const std::string& output, RemovalMode mode,
                        ErrorReporter& reporter, std::string_view outputRefused);
void RemoveAllLineBreak(const std::string& input, const std::string& output,
                        const RemovalOptions& options, ErrorReporter& reporter,
                        std::string_view outputRefused);

// What rewriting one file would do, found without writing anything.
struct RemovalForecast {
  bool changes = false;
  // Line breaks removed (modes 1 and 2) or replaced (mode 3).
  std::uint64_t breaks = 0;
  // It starts with a UTF-16 byte-order mark; readAsUnits when it was read as UTF-16.
  bool utf16Mark = false;
  bool readAsUnits = false;
  // It holds a NUL byte in its first 64 KiB (not looked for in a text read as UTF-16).
  bool binary = false;
};

// Reads the text through (it is rewound first) and tells what the options would do to it.
// Throws Failure where reading it for a run would fail.
RemovalForecast ForecastRemoval(FileText& text, const RemovalOptions& options);

// The same as the removal routine's step 100: the failure to read is reported at its line,
// and the result is then empty.
std::optional<RemovalForecast> ForecastRemoval(const std::string& input,
                                               const RemovalOptions& options,
                                               ErrorReporter& reporter);

// The filter: a text read already (standard input) rewritten onto output as a file would
// be. Failures are reported as the removal routine reports them, writing at 124. Past the
// first double break the text is written as it is read; only mode 2 over CR LF reads to
// the end first, since it may not guess when what was written cannot be taken back.
void RemoveAllLineBreakOnto(FileText& text, ByteWriter& output, const RemovalOptions& options,
                            ErrorReporter& reporter);

// Whether the file holds a NUL byte in its first 64 KiB, a UTF-16 text read as units
// (options) excepted. False when it cannot be read: the run then reports that.
bool LooksBinary(FileText& text, TextEncoding encoding);

}  // namespace kelvane
