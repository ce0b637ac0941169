/*
 * Uses the error-code overload, so a failed lookup gives false instead of an exception.
 */
#include "folders/folder_tests.h"

#include <system_error>

namespace kelvane {

bool IsFolderPath(const std::filesystem::path& path) noexcept {
  if (path.empty()) return false;
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

}  // namespace kelvane
