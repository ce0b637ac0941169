#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "batch/run_observer.h"
#include "engine/remove_all_line_break.h"
#include "platform/files.h"
#include "rewrite/units.h"

namespace kelvane {

// One input of a run: a file, a file found below a folder, or standard input.
struct RunInput {
  std::string path;
  std::string belowFolder;  // its path below the folder it was found in; empty for a file
  bool standardInput = false;
  // The symbolic links its opening follows: any for a file named by the user, only the
  // user's own (or root's) for one a folder or a list led to.
  platform::InputFile::Links links = platform::InputFile::Links::kAny;
};

// How a run goes. The defaults are the window's Start Removing.
struct RunOptions {
  RemovalOptions removal;
  std::optional<std::string> outputFolder;  // needed unless nothing is written to files
  bool dryRun = false;                      // tell what each entry would get; write nothing
  bool skipBinary = false;     // leave out files holding a NUL byte (a stream: in its first 64 KiB)
  bool includeBinary = false;  // unwrap and join rewrite a file holding a NUL byte too
  bool keepFolders = false;    // a file found below a folder keeps its place below the output
  bool inPlace = false;        // each output replaces its own input; no output folder
  unsigned jobs = 1;           // entries worked on at once
};

// The most entries worked on at once: more threads than this only wait for the disk.
inline constexpr unsigned kMostJobs = 64;

// One entry of a planned run. A run of a million files keeps a million of these: what can
// be found again when the entry runs is not kept.
struct PlannedEntry {
  RunInput input;
  int position = 0;       // from 1
  std::size_t group = 0;  // the first entry whose output may land on the same file
  // A dry run's forecast: why its output would not be written, as found when planned, and
  // an earlier entry that writes the same output. A run that writes asks again as it writes.
  std::string refusal;
  int sameOutputAs = 0;
  // An earlier entry of the same file whose output lands where this one's would (one file
  // named two ways, as on a file system that ignores letter case): it is done once, there.
  int sameFileAs = 0;
};

// Where the result of a file input goes.
std::string OutputOf(const RunInput& input, const RunOptions& options);

// The entries of a run, which must run one after the other because their outputs may land
// on one file (the same file now, or one folder and one name, letter case aside), and for
// a dry run, which outputs may not be written.
std::vector<PlannedEntry> PlanRun(std::vector<RunInput> inputs, const RunOptions& options);

// Runs the inputs by the options: the refusals first (no inputs; no output folder, where
// files are written), then every entry, reporting through observer in entry order, whatever
// the number of jobs. Standard input's result goes to standardOutput. The outputs of two
// entries never land on the file of another entry of the run, and of two entries writing
// one output the later one's stays.
void RunBatch(std::vector<RunInput> inputs, const RunOptions& options, RunObserver& observer,
              ByteWriter& standardOutput);

}  // namespace kelvane
