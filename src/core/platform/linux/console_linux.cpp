/*
 * Readies the standard streams, tells what they are joined to and writes bytes to them past the
 * stdio buffer. PrepareStandardStreams belongs before any write that may meet a closed pipe, since
 * WriteAll tells a lost reader by EPIPE, which arrives only with SIGPIPE ignored. Escape support
 * is judged by the terminal test alone, and WriteToConsole returns false without writing.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "base/error_trap.h"
#include "platform/console.h"

namespace kelvane::platform {

ClosedStreams PrepareStandardStreams() {
  bool closed[3] = {};
  for (int fd = 0; fd <= 2; ++fd) {
    // open takes the lowest free number: going up from 0, a closed 1 is filled by 1 itself.
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      closed[fd] = true;
      (void)::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    }
  }
  // `kelvane-cli ... 2>&1 | head -1`: a message that cannot be written is lost, and the
  // files are still processed.
  std::signal(SIGPIPE, SIG_IGN);
  return {closed[0], closed[1]};
}

bool InputIsOutput() {
  struct stat in {
  }, out{};
  return ::fstat(STDIN_FILENO, &in) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 &&
         S_ISREG(in.st_mode) && S_ISREG(out.st_mode) && in.st_dev == out.st_dev &&
         in.st_ino == out.st_ino;
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

bool IsTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

bool TerminalTakesEscapes(std::FILE* stream) { return IsTerminal(stream); }

bool WriteToConsole(std::FILE*, std::string_view) { return false; }

// The shell has expanded them already.
std::vector<std::string> ExpandWildcards(const std::string& argument) { return {argument}; }

void WriteAll(std::FILE* stream, const char* data, std::size_t size) {
  // Text still buffered goes first, or it would land after these bytes.
  std::fflush(stream);
  const int fd = ::fileno(stream);
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EPIPE) {
      throw ReaderGone("Cannot write standard output: its reader went away");
    } else if (n < 0 && errno != EINTR) {
      throw Failure(std::string("Cannot write standard output: ") + std::strerror(errno));
    }
  }
}

}  // namespace kelvane::platform
