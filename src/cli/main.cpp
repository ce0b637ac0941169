#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "cli/cli.h"

namespace {

// A standard stream that was closed is opened on /dev/null: otherwise the first file the run
// opens would take its number and receive the messages meant for it.
void OpenClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      (void)::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  OpenClosedStandardStreams();
  // A reader that went away (`kelvane-cli ... 2>&1 | head -1`) must not stop the run: a
  // message that cannot be written is lost, and the files are still processed.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  kelvane::CliStreams streams;
  streams.errIsTerminal = ::isatty(STDERR_FILENO) == 1;
  return kelvane::RunCli(args, streams);
}
