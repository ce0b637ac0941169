#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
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

// True when the terminal on stream moves its cursor by escape sequences (on Windows, once
// its console is asked to; an older console cannot, and is then redrawn with spaces).
bool TerminalTakesEscapes(std::FILE* stream);

// Writes UTF-8 text to stream as characters when stream is a Windows console, so that names
// outside its code page show right; false (nothing written) elsewhere.
bool WriteToConsole(std::FILE* stream, std::string_view text);

// The names a FILE argument stands for: itself, except on Windows, where programs expand
// their own wildcards: a name with * or ? that does not exist as typed stands for the
// matching names in its folder, in name order (or itself when none matches).
std::vector<std::string> ExpandWildcards(const std::string& argument);

// Writes all of data straight to the stream's own descriptor, after what its buffer holds.
// Throws Failure when it cannot, ReaderGone when its reader went away.
void WriteAll(std::FILE* stream, const char* data, std::size_t size);

}  // namespace kelvane::platform
