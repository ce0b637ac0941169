// Scratch storage of the program's own, for what does not fit in memory.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "base/error_trap.h"
#include "base/paths.h"
#include "platform/files.h"
#include "platform/linux/linux_support.h"

namespace kelvane::platform {

// The file never keeps a name: O_TMPFILE gives it none, and the fallback unlinks its own at once.
// The kernel therefore frees the space when the descriptor closes, even after a crash.
ScratchFile ScratchFile::Create() {
  const char* given = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; taken literally, it would make the fallback pattern start at
  // the root folder.
  const std::string folder = given == nullptr || *given == '\0' ? "/tmp" : given;
  int fd = linux_api::OpenRetrying(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // Not every file system supports O_TMPFILE, so any failure leads to a named file, and only a
  // failure of that one is reported.
  if (fd < 0) {
    std::string pattern = folder + "/.kelvane-scratch-XXXXXX";
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    // This temporary object only lends its folder to Fail, which throws, so no negative descriptor
    // gets past here.
    if (fd < 0) ScratchFile(-1, folder).Fail("create", errno);
    ::unlink(pattern.c_str());
  }
  return ScratchFile(fd, folder);
}

void ScratchFile::Fail(const char* what, int error) const {
  throw Failure(
      std::string("Cannot ") + what + " a scratch file in \"" + DisplayText(folder_) +
      "\" (the folder for temporary files, $TMPDIR): " + std::generic_category().message(error));
}

void ScratchFile::Write(const char* data, std::size_t size) {
  linux_api::WriteFully(handle_.get(), data, size, [&](int error) { Fail("write", error); });
}

void ScratchFile::Rewind() {
  if (::lseek(handle_.get(), 0, SEEK_SET) != 0) Fail("read", errno);
}

std::size_t ScratchFile::Read(char* buffer, std::size_t size) {
  return linux_api::ReadFully(handle_.get(), buffer, size, [&](int error) { Fail("read", error); });
}

// pwrite leaves the file position alone, so this does not disturb a sequence of Write or Read
// calls. A short write moves all three values on and the loop sends the rest.
void ScratchFile::WriteAt(std::uint64_t offset, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::pwrite(handle_.get(), data, size, static_cast<off_t>(offset));
    if (n >= 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
      offset += static_cast<std::uint64_t>(n);
    } else if (errno != EINTR) {
      Fail("write", errno);
    }
  }
}

void ScratchFile::ReadAt(std::uint64_t offset, char* buffer, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::pread(handle_.get(), buffer, size, static_cast<off_t>(offset));
    if (n > 0) {
      buffer += n;
      size -= static_cast<std::size_t>(n);
      offset += static_cast<std::uint64_t>(n);
    } else if (n == 0) {
      // Zero bytes means the offset is at or past the end; trying again would loop for ever.
      throw Failure("A scratch file ended early");
    } else if (errno != EINTR) {
      Fail("read", errno);
    }
  }
}

}  // namespace kelvane::platform
