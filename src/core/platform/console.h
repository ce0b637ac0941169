#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "base/error_trap.h"

namespace kelvane::platform {

// Which standard streams the program was started with closed.
struct ClosedStreams {
  bool input = false;
  bool output = false;
};

// Sets the program's standard streams up for a command-line run: a stream that was closed
// is opened on the null device (else the first file opened would take its place and receive
// the messages meant for it), and said so in the result; a reader that went away does not
// end the program; on Windows, standard input and output carry bytes unchanged and the
// console shows UTF-8.
ClosedStreams PrepareStandardStreams();

// True when standard input and standard output are one plain file (`kelvane-cli - < f >> f`),
// which the filter would read without end.
bool InputIsOutput();

// Writing to a stream whose reader went away (a pipe closed by `head`).
class ReaderGone : public Failure {
 public:
  using Failure::Failure;
};

// The program's arguments after its name, as UTF-8 texts (on Windows, from the command line
// in UTF-16, so that names outside the ANSI code page come through).
std::vector<std::string> ProgramArguments(int argc, char** argv);

bool IsTerminal(std::FILE* stream);

// Writes all of data straight to the stream's own descriptor, after what its buffer holds.
// Throws Failure when it cannot, ReaderGone when its reader went away.
void WriteAll(std::FILE* stream, const char* data, std::size_t size);

}  // namespace kelvane::platform
