#include "platform/code_page.h"
#include "platform/windows/wide.h"

namespace kelvane::platform {

int SystemCodeOf(char32_t character) {
  static const UINT page = ::GetACP();
  // A system whose ANSI code page is UTF-8 has no single-byte page: Latin-1 stands for it,
  // as on Linux.
  if (page == CP_UTF8) return character <= 0xFF ? static_cast<int>(character) : 63;
  wchar_t units[2];
  int count = 1;
  if (character >= 0x10000) {
    const char32_t above = character - 0x10000;
    units[0] = static_cast<wchar_t>(0xD800 + (above >> 10));
    units[1] = static_cast<wchar_t>(0xDC00 + (above & 0x3FF));
    count = 2;
  } else {
    units[0] = static_cast<wchar_t>(character);
  }
  char bytes[8];
  BOOL usedDefault = FALSE;
  int length = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, units, count, bytes,
                                     sizeof bytes, nullptr, &usedDefault);
  if (length <= 0 && ::GetLastError() == ERROR_INVALID_FLAGS) {
    // A few code pages take no flags; they have no best-fit mappings to leave out either.
    length =
        ::WideCharToMultiByte(CP_ACP, 0, units, count, bytes, sizeof bytes, nullptr, &usedDefault);
  }
  if (length <= 0 || usedDefault) return 63;
  if (length == 1) return static_cast<unsigned char>(bytes[0]);
  // Two bytes in a double-byte page: the code as a signed 16-bit number, which is negative.
  return ((static_cast<unsigned char>(bytes[0]) << 8) | static_cast<unsigned char>(bytes[1])) -
         65536;
}

}  // namespace kelvane::platform
