#include <unistd.h>

#include <string>
#include <vector>

#include "cli/cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  kelvane::CliStreams streams;
  streams.errIsTerminal = ::isatty(STDERR_FILENO) == 1;
  return kelvane::RunCli(args, streams);
}
