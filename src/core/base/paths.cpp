#include "base/paths.h"

namespace kelvane {
namespace {

std::string CollapseDoubled(std::string_view text, char separator) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    result.push_back(text[i]);
    if (text[i] == separator && i + 1 < text.size() && text[i + 1] == separator) ++i;
  }
  return result;
}

}  // namespace

std::string NativeSeparators(std::string_view path) {
  std::string native(path);
#ifdef _WIN32
  for (char& c : native) {
    if (c == '/') c = '\\';
  }
#endif
  return native;
}

std::string FileNameOf(std::string_view path, char separator) {
#ifdef _WIN32
  // Windows takes "/" for "\" as well.
  const std::size_t last = separator == '\\' ? path.find_last_of("\\/") : path.rfind(separator);
#else
  const std::size_t last = path.rfind(separator);
#endif
  if (last == std::string_view::npos) return std::string(path);
  return std::string(path.substr(last + 1));
}

std::string NormalizePath(std::string_view given, char separator) {
#ifdef _WIN32
  const std::string native = separator == '\\' ? NativeSeparators(given) : std::string(given);
  const std::string_view path = native;
#else
  const std::string_view path = given;
#endif
  if (path.empty() || path.front() != separator) return CollapseDoubled(path, separator);
  std::size_t first = path.find_first_not_of(separator);
  if (first == std::string_view::npos) first = path.size();
  const std::string lead =
      separator == '\\' ? std::string(2, separator) : std::string(1, separator);
  return lead + CollapseDoubled(path.substr(first), separator);
}

std::string DisplayText(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(text.size());
  const auto escapeByte = [&](unsigned char byte) {
    shown += "\\x";
    shown += kHex[byte >> 4];
    shown += kHex[byte & 15];
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      switch (byte) {
        case 0x1b:
          shown += "\\e";
          break;
        case '\t':
          shown += "\\t";
          break;
        case '\n':
          shown += "\\n";
          break;
        case '\r':
          shown += "\\r";
          break;
        default:
          if (byte < 0x20 || byte == 0x7f) {
            escapeByte(byte);
          } else {
            shown += static_cast<char>(byte);
          }
      }
      ++i;
      continue;
    }
    // A whole UTF-8 character is shown as it is, unless it is one of the C1 controls
    // (U+0080 to U+009F), which some terminals obey as well.
    const int length = byte >= 0xC2 && byte <= 0xDF   ? 2
                       : byte >= 0xE0 && byte <= 0xEF ? 3
                       : byte >= 0xF0 && byte <= 0xF4 ? 4
                                                      : 0;
    bool whole = length > 0 && i + static_cast<std::size_t>(length) <= text.size();
    for (int k = 1; whole && k < length; ++k) {
      whole = (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0xC0) == 0x80;
    }
    if (whole && length == 3) {
      const auto second = static_cast<unsigned char>(text[i + 1]);
      whole = !(byte == 0xE0 && second < 0xA0) && !(byte == 0xED && second >= 0xA0);
    } else if (whole && length == 4) {
      const auto second = static_cast<unsigned char>(text[i + 1]);
      whole = !(byte == 0xF0 && second < 0x90) && !(byte == 0xF4 && second >= 0x90);
    }
    const bool c1 = whole && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
    // The controls of writing direction (U+202A to U+202E, U+2066 to U+2069) would show a
    // name in another order than it has: "bidi\u202Etxt.exe" as "bidiexe.txt".
    const auto second = whole && length == 3 ? static_cast<unsigned char>(text[i + 1]) : 0;
    const auto third = whole && length == 3 ? static_cast<unsigned char>(text[i + 2]) : 0;
    const bool direction = byte == 0xE2 && ((second == 0x80 && third >= 0xAA && third <= 0xAE) ||
                                            (second == 0x81 && third >= 0xA6 && third <= 0xA9));
    if (!whole || c1 || direction) {
      const int bytes = whole ? length : 1;
      for (int k = 0; k < bytes; ++k) {
        escapeByte(static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]));
      }
      i += static_cast<std::size_t>(bytes);
    } else {
      shown.append(text, i, static_cast<std::size_t>(length));
      i += static_cast<std::size_t>(length);
    }
  }
  return shown;
}

}  // namespace kelvane
