#pragma once

#include <filesystem>

namespace kelvane {

// True only for an existing folder; false on any failure.
bool IsFolderPath(const std::filesystem::path& path) noexcept;

}  // namespace kelvane
