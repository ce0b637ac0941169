#pragma once

#include <filesystem>
#include <string_view>

#include "base/error_trap.h"
#include "engine/line_breaks.h"
#include "engine/units.h"

namespace kelvane {

inline constexpr std::string_view kRemoveAllLineBreakLocation =
    "in Tarnwick2021/08/31.AddRemove.RemoveAllLineBreak ";

// Rewrites the line breaks of the input file by mode into the output file, replacing any
// file there (the output may be the input itself). Failures are shown through reporter,
// each with the number of the step that failed; they never reach the caller.
void RemoveAllLineBreak(const std::filesystem::path& input, const std::filesystem::path& output,
                        RemovalMode mode, ErrorReporter& reporter);

// How a file is rewritten: the mode, what counts as a line break, and how its bytes are
// taken. The defaults are the window's.
struct RemovalOptions {
  RemovalMode mode = RemovalMode::kCollapseBreaks;
  LineBreaks lineBreaks = LineBreaks::kCrLf;
  TextEncoding encoding = TextEncoding::kBytes;
};

// The same, where the caller already knows the output must not be written: outputRefused,
// when not empty, is the reason, reported as the failure to open the output.
void RemoveAllLineBreak(const std::filesystem::path& input, const std::filesystem::path& output,
                        RemovalMode mode, ErrorReporter& reporter, std::string_view outputRefused);
void RemoveAllLineBreak(const std::filesystem::path& input, const std::filesystem::path& output,
                        const RemovalOptions& options, ErrorReporter& reporter,
                        std::string_view outputRefused);

}  // namespace kelvane
