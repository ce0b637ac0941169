#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "cli/terminal.h"

namespace kelvane {
namespace {

// What a progress line writes to its terminal for three states: a long name, a shorter
// one, then cleared for a message.
std::string Drawn(bool escapes) {
  std::FILE* file = std::tmpfile();
  EXPECT_NE(file, nullptr);
  CliStreams streams;
  streams.err = file;
  streams.errIsTerminal = true;
  streams.errTakesEscapes = escapes;
  ProgressLine line(streams);
  line.Show(50.0, "caf\xc3\xa9 notes.txt");
  line.Show(100.0, "b.txt");
  line.Clear();
  std::rewind(file);
  std::string written(4096, '\0');
  written.resize(std::fread(written.data(), 1, written.size(), file));
  std::fclose(file);
  return written;
}

const std::string kHalf = "[###############...............]  50.0% caf\xc3\xa9 notes.txt";
const std::string kFull = "[##############################] 100.0% b.txt";

TEST(ProgressLine, ClearsWithAnEscapeWhereTheTerminalTakesThem) {
  EXPECT_EQ(Drawn(true), "\r\x1b[K" + kHalf + "\r\x1b[K" + kFull + "\r\x1b[K");
}

// A console without escape sequences (older Windows) shows no stray "ESC[K", and a shorter
// line leaves nothing of the longer one before it: spaces cover it, counted in characters.
TEST(ProgressLine, CoversTheLastLineWithSpacesWhereTheTerminalTakesNoEscapes) {
  const std::string drawn = Drawn(false);
  EXPECT_EQ(drawn.find('\x1b'), std::string::npos);
  // kHalf is 54 characters in 55 bytes (the é takes two), kFull 45.
  EXPECT_EQ(drawn, "\r" + kHalf + "\r" + kFull + std::string(54 - 45, ' ') + "\r" +
                       std::string(kFull.size(), ' ') + "\r");
}

}  // namespace
}  // namespace kelvane
