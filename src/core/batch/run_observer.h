#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_trap.h"
#include "engine/remove_all_line_break.h"

namespace kelvane {

// Why a run does not start.
enum class RunRefusal { kNoFiles, kNoFolder, kFolderPathTooLong };

inline constexpr std::string_view kNoFilesAdded = "No files added.";
inline constexpr std::string_view kFolderDoesNotExist =
    "Folder does not exist. Please select another folder.";
inline constexpr std::string_view kFolderPathTooLong =
    "Folder path is too long. Please select another folder.";
inline constexpr std::string_view kDone = "Done.";

// What the user is told for it.
std::string_view RefusalText(RunRefusal why);

// What became of one entry.
struct EntryReport {
  enum class Outcome {
    kWritten,     // its output is in place, changed by the mode
    kUnchanged,   // its output is in place, byte for byte as it came (no double break)
    kFailed,      // a failure was reported; nothing of it was put in place
    kSkipped,     // left out on purpose (binary, or the same file as an earlier entry)
    kForeseen,    // a dry run's forecast, nothing written
    kPassedOver,  // no mode was chosen for it
  };
  Outcome outcome = Outcome::kFailed;
  std::optional<RemovalForecast> forecast;  // a dry run's finding
  std::string refusal;   // why the run would not write its output (a dry run's forecast)
  int sameOutputAs = 0;  // an earlier entry that writes the same output
  int sameFileAs = 0;    // skipped: an earlier entry is the same file with the same output
  std::vector<std::string> notes{};  // what the user should know that is no failure
};

// What became of an entry that was rewritten: failed when any step failed, even where its
// output is in place (an owner it could not keep).
EntryReport::Outcome OutcomeOf(RemovalResult result, int failures);

// What a run tells while it goes. The window shows it as its bar, its pointer and its boxes;
// the command line as lines. Each call is made when the thing happens; a call may fail
// (Failure) as a window's control may, and the window's handler then reports it at the
// step that made the call.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // The run does not start.
  virtual void RunRefused(RunRefusal why) = 0;
  // Work is going on (the window's hourglass), or no longer.
  virtual void Busy(bool busy) = 0;
  // The share of the run done, 0 to 100, unrounded.
  virtual void Progress(double percent) = 0;
  // The entry at position (from 1) is the one at hand.
  virtual void EntryStarted(int position, const std::string& path) = 0;
  // A step failed while the entry at position was worked on.
  virtual void EntryFailed(int position, const StepFailure& failure) = 0;
  virtual void EntryFinished(int position, const EntryReport& report) = 0;
  // The work is over: nothing is at hand any more.
  virtual void RunIdle() = 0;
  // The run ended ("Done."), whatever failed on the way.
  virtual void RunFinished() = 0;
};

// The entry's failures as its observer's: an error trap's reporter for one entry.
class EntryFailures final : public ErrorReporter {
 public:
  EntryFailures(RunObserver& observer, int position) : observer_(observer), position_(position) {}
  void ShowErrorBox(const std::string& message) override {
    ++count_;
    observer_.EntryFailed(position_, {message, {}, 0});
  }
  void Report(const StepFailure& failure) override {
    ++count_;
    observer_.EntryFailed(position_, failure);
  }
  int count() const { return count_; }

 private:
  RunObserver& observer_;
  int position_;
  int count_ = 0;
};

}  // namespace kelvane
