/*
 * Readies the standard streams, notes in a CliStreams which are terminals or closed, and hands it
 * to RunCli, whose status goes through FinishStandardOutput.
 */
#include <cstdio>

#include "cli/cli.h"
#include "platform/console.h"
#include "platform/files.h"

int main(int argc, char** argv) {
  const kelvane::platform::ClosedStreams closed = kelvane::platform::PrepareStandardStreams();
  kelvane::platform::LetOversizedWritesFail();
  kelvane::CliStreams streams;
  streams.errIsTerminal = kelvane::platform::IsTerminal(stderr);
  // Asked only of a terminal; a redirected standard error gets false at once.
  streams.errTakesEscapes =
      streams.errIsTerminal && kelvane::platform::TerminalTakesEscapes(stderr);
  streams.inIsTerminal = kelvane::platform::IsTerminal(stdin);
  streams.inputClosed = closed.input;
  streams.outputClosed = closed.output;
  const int status = kelvane::RunCli(kelvane::platform::ProgramArguments(argc, argv), streams);
  return kelvane::FinishStandardOutput(status);
}
