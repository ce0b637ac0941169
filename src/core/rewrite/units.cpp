#include "rewrite/units.h"

#include <string_view>

namespace kelvane {

bool Utf32MarkOf(std::string_view head) {
  return head.substr(0, 4) == std::string_view("\xff\xfe\0\0", 4) ||
         head.substr(0, 4) == std::string_view("\0\0\xfe\xff", 4);
}

std::optional<bool> Utf16MarkOf(std::string_view head) {
  if (head.size() < 2 || Utf32MarkOf(head)) return std::nullopt;
  if (head[0] == '\xff' && head[1] == '\xfe') return false;
  if (head[0] == '\xfe' && head[1] == '\xff') return true;
  return std::nullopt;
}

std::optional<Utf16Form> Utf16FormOf(std::string_view head) {
  if (const std::optional<bool> mark = Utf16MarkOf(head)) return Utf16Form{*mark, true};
  if (Utf32MarkOf(head)) return std::nullopt;
  // Without a mark: where the NUL bytes are. A unit's other byte beside a NUL must be a
  // character of text, and no unit may be 0.
  std::size_t zeros[2] = {0, 0};
  const std::size_t units = head.size() / 2;
  const auto textual = [](unsigned char c) {
    return c >= 0x20 || c == '\t' || c == '\n' || c == '\r' || c == '\f';
  };
  for (std::size_t i = 0; i < units; ++i) {
    const auto first = static_cast<unsigned char>(head[2 * i]);
    const auto second = static_cast<unsigned char>(head[2 * i + 1]);
    if (first == 0 && second == 0) return std::nullopt;
    if (first == 0 && !textual(second)) return std::nullopt;
    if (second == 0 && !textual(first)) return std::nullopt;
    zeros[0] += first == 0;
    zeros[1] += second == 0;
  }
  // A few units whose low byte is 0 (U+0100, U+0400) may stand among a text's letters.
  const auto byOne = [&](std::size_t many, std::size_t few) {
    return many >= 2 && few * 16 <= many;
  };
  if (byOne(zeros[1], zeros[0])) return Utf16Form{false, false};
  if (byOne(zeros[0], zeros[1])) return Utf16Form{true, false};
  return std::nullopt;
}

}  // namespace kelvane
