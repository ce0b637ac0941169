/*
 * Turns a run's refusal into its message, and an entry's removal result and failure count into its
 * reported outcome.
 */
#include "batch/run_observer.h"

namespace kelvane {

std::string_view RefusalText(RunRefusal why) {
  switch (why) {
    case RunRefusal::kNoFiles:
      return kNoFilesAdded;
    case RunRefusal::kNoFolder:
      return kFolderDoesNotExist;
    case RunRefusal::kFolderPathTooLong:
      return kFolderPathTooLong;
  }
  return kFolderDoesNotExist;
}

EntryReport::Outcome OutcomeOf(RemovalResult result, int failures) {
  // Failures outrank the result: kChanged with one failure gives kFailed, not kWritten.
  if (failures > 0) return EntryReport::Outcome::kFailed;
  switch (result) {
    case RemovalResult::kChanged:
      return EntryReport::Outcome::kWritten;
    case RemovalResult::kUnchanged:
      return EntryReport::Outcome::kUnchanged;
    case RemovalResult::kNotWritten:
      // Nothing written counts as failed even with zero failures recorded.
      return EntryReport::Outcome::kFailed;
  }
  return EntryReport::Outcome::kFailed;
}

}  // namespace kelvane
