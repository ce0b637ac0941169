#pragma once

#include <vector>

#include "cli/cli.h"
#include "cli/terminal.h"

namespace kelvane {

// A run with options beyond the window's: line breaks of any kind, UTF-16, a dry run,
// binary files left out, folders kept, standard input, several files at once. It keeps
// the window's rules (the two refusals, an output never written over another entry's
// file, a later entry's output staying) and, whatever the number of jobs, tells everything
// in entry order: what the terminal shows is what one file at a time would show.
int RunWithOptions(const std::vector<CliEntry>& entries, const CliOptions& options,
                   const CliStreams& streams, TerminalReporter& reporter, ProgressLine& progress);

}  // namespace kelvane
