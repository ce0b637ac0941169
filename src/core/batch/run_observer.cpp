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

}  // namespace kelvane
