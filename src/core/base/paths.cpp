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

Utf8Character Utf8CharacterAt(std::string_view text, std::size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte < 0x80) return {byte, 1};
  const int length = byte >= 0xC2 && byte <= 0xDF   ? 2
                     : byte >= 0xE0 && byte <= 0xEF ? 3
                     : byte >= 0xF0 && byte <= 0xF4 ? 4
                                                    : 0;
  if (length == 0 || at + static_cast<std::size_t>(length) > text.size()) return {};
  char32_t code = length == 2 ? byte & 0x1F : length == 3 ? byte & 0x0F : byte & 0x07;
  for (int k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + static_cast<std::size_t>(k)]);
    if ((next & 0xC0) != 0x80) return {};
    code = (code << 6) | (next & 0x3F);
  }
  // Overlong forms and surrogates are not characters.
  if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
      (code >= 0xD800 && code <= 0xDFFF)) {
    return {};
  }
  return {code, length};
}

void AppendUtf8(std::string& text, char32_t code) {
  if (code < 0x80) {
    text.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    text.push_back(static_cast<char>(0xC0 | (code >> 6)));
    text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    text.push_back(static_cast<char>(0xE0 | (code >> 12)));
    text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    text.push_back(static_cast<char>(0xF0 | (code >> 18)));
    text.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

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
    // (U+0080 to U+009F), which some terminals obey as well, or a control of writing
    // direction (U+202A to U+202E, U+2066 to U+2069, and the marks U+200E, U+200F and
    // U+061C), which would show a name in another order than it has: "bidi\u202Etxt.exe" as
    // "bidiexe.txt"; or a separator of lines or paragraphs (U+2028, U+2029), which breaks a
    // line where a terminal or a log reader would not show one; or a character that shows
    // nothing (U+200B, U+2060, U+FEFF), which hides in a name.
    const Utf8Character character = Utf8CharacterAt(text, i);
    const char32_t code = character.code;
    const int length = character.length;
    const bool whole = length > 0;
    const bool c1 = whole && code < 0xA0;
    const bool direction = (code >= 0x202A && code <= 0x202E) ||
                           (code >= 0x2066 && code <= 0x2069) || code == 0x200E || code == 0x200F ||
                           code == 0x061C;
    const bool unseen =
        code == 0x2028 || code == 0x2029 || code == 0x200B || code == 0x2060 || code == 0xFEFF;
    if (!whole || c1 || direction || unseen) {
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
