/*
 * Sends one error through the reporter into a temporary file, then compares the whole text read
 * back, so a changed line ending or a missing blank line fails too.
 */
#include "cli/stderr_reporter.h"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "base/build_config.h"

namespace kelvane {
namespace {

const std::string kSupportLine =
    std::string("Please email screenshot of this message to ") + build::kSupportEmail;

TEST(StderrReporter, WritesTheTitleAndTheMessageAsLines) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  StderrReporter reporter(file);
  ErrorBox(reporter, "Disk full", "in Tarnwick2021/08/31.AddRemove.RemoveAllLineBreak ", 124);
  // Writing left the position at the end, and C requires a repositioning before a stream turns
  // from writing to reading.
  std::rewind(file);
  char buffer[512] = {};
  const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, file);
  std::fclose(file);
  EXPECT_EQ(std::string(buffer, n),
            "Application Error\nDisk full\n"
            "in Tarnwick2021/08/31.AddRemove.RemoveAllLineBreak at line 124\n\n" +
                kSupportLine + "\n\n");
}

}  // namespace
}  // namespace kelvane
