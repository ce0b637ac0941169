#pragma once

#include <string_view>

namespace kelvane {

// The removal loop reads an empty file as these words, and its modes rewrite them like any
// text; the modes that rewrite lines give an empty input an empty output.
inline constexpr std::string_view kEmptyFileText = "empty file";

}  // namespace kelvane
