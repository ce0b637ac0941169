#include <cstdio>

#include "cli/cli.h"
#include "platform/console.h"

int main(int argc, char** argv) {
  kelvane::platform::PrepareStandardStreams();
  kelvane::CliStreams streams;
  streams.errIsTerminal = kelvane::platform::IsTerminal(stderr);
  return kelvane::RunCli(kelvane::platform::ProgramArguments(argc, argv), streams);
}
