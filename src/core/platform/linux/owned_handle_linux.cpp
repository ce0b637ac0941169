#include <unistd.h>

#include "platform/files.h"

namespace kelvane::platform {

void OwnedHandle::Reset(NativeHandle handle) noexcept {
  if (handle_ >= 0) ::close(handle_);
  handle_ = handle;
}

bool OwnedHandle::Close() noexcept {
  // Linux frees the descriptor even when close fails: it is never closed twice.
  return handle_ < 0 || ::close(Release()) == 0;
}

}  // namespace kelvane::platform
