/*
 * Numbers up to 0xFF stand as they are; others become 63.
 */
#include "platform/code_page.h"

namespace kelvane::platform {

int SystemCodeOf(char32_t character) {
  return character <= 0xFF ? static_cast<int>(character) : 63;
}

}  // namespace kelvane::platform
