#pragma once

#include <string_view>

namespace kelvane {

// What a zero-length input reads as in the removal loop's modes: these words, rewritten and
// written like any other text. The modes that rewrite lines give an empty input an empty
// output.
inline constexpr std::string_view kEmptyFileText = "empty file";

}  // namespace kelvane
