#pragma once

#include <optional>
#include <string>

#include <QCursor>

namespace kelvane {

// A pointer from a Windows cursor (.cur) or icon (.ico) file. Qt reads the image but not a
// cursor's hotspot, which the file keeps in bytes 10 to 13; an icon points from its centre.
// Nothing when the file cannot be read as an image.
std::optional<QCursor> LoadPointerFile(const std::string& path);

}  // namespace kelvane
