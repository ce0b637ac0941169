/*
 * Turns a cursor or icon file into a Qt pointer, adding the hotspot Qt's image reader leaves out.
 */
#include "gui/pointers.h"

#include <QFile>
#include <QPixmap>

#include "gui/text.h"

namespace kelvane {
namespace {

int LittleEndian16(const QByteArray& bytes, int at) {
  // Plain char may be signed, so without the casts a byte of 0x80 or more would turn negative and
  // spoil the sum.
  return static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8);
}

}  // namespace

std::optional<QCursor> LoadPointerFile(const std::string& path) {
  QFile file(QStringFromPath(path));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  QPixmap image;
  // The size check keeps the reads up to byte 13 in range.
  if (bytes.size() < 22 || !image.loadFromData(bytes, "ICO")) return std::nullopt;
  constexpr int kCursorType = 2;
  if (LittleEndian16(bytes, 2) == kCursorType) {
    return QCursor(image, LittleEndian16(bytes, 10), LittleEndian16(bytes, 12));
  }
  return QCursor(image);
}

}  // namespace kelvane
