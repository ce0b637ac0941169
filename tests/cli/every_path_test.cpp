// Every way into the engine gives the bytes the definitions give, for one table of cases
// (support/text_cases.h): the engine on a file, the window's Start Removing, kelvane-cli on a
// file and on standard input, and kelvane-cli with --jobs 4 over the whole table at once.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "batch/start_removing.h"
#include "cli/cli_support.h"
#include "engine/remove_all_line_break.h"
#include "support/test_support.h"
#include "support/text_cases.h"

namespace kelvane {
namespace {

using test::CliRun;
using test::ReadFile;
using test::TempDir;
using test::TextCase;

// The window's list and controls as plain data.
struct Window : test::FakeWindow, test::MemoryList {};

std::string Shown(const TextCase& c) {
  return ::testing::PrintToString(c.bytes) + " with " + ::testing::PrintToString(c.CliOptions());
}

TEST(EveryPath, GivesWhatTheDefinitionsGive) {
  const std::vector<TextCase> cases = test::TextCases();
  TempDir in;
  std::vector<std::string> files;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    files.push_back((in / (std::to_string(i) + ".txt")).string());
    test::WriteFile(files.back(), cases[i].bytes);
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const TextCase& c = cases[i];
    const std::string expected = c.Expected();
    const std::string name = std::to_string(i) + ".txt";
    {  // the engine
      TempDir out;
      test::RecordingReporter reporter;
      RemoveAllLineBreak(files[i], (out / name).string(), c.options, reporter);
      EXPECT_TRUE(reporter.messages.empty()) << Shown(c);
      EXPECT_TRUE(ReadFile(out / name) == expected) << "the engine: " << Shown(c);
    }
    if (c.AsTheWindowTakesIt()) {  // the window's Start Removing
      TempDir out;
      Window window;
      test::RecordingReporter reporter;
      test::HookYield yield;
      window.entries = {files[i]};
      window.outputFolder = out.path().string();
      window.selectedOption = ModeNumber(c.options.mode);
      window.failures = &reporter;
      StartRemoving({window, window, window, reporter, yield, platform::NativeFileSystem()});
      EXPECT_TRUE(reporter.messages.empty()) << Shown(c);
      EXPECT_TRUE(ReadFile(out / name) == expected) << "the window: " << Shown(c);
    }
    {  // kelvane-cli on a file
      TempDir out;
      std::vector<std::string> args = c.CliOptions();
      args.insert(args.end(), {"--output", out.path().string(), files[i]});
      const CliRun run = test::RunWith(args);
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_TRUE(ReadFile(out / name) == expected) << "kelvane-cli: " << Shown(c);
    }
    {  // kelvane-cli on standard input
      std::vector<std::string> args = c.CliOptions();
      args.push_back("-");
      const CliRun run = test::RunProgram(args, c.bytes);
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.err, "");
      EXPECT_TRUE(run.out == expected) << "kelvane-cli -: " << Shown(c);
    }
  }
  // kelvane-cli --jobs 4: the cases of each set of options in one run.
  std::map<std::vector<std::string>, std::vector<std::size_t>> runs;
  for (std::size_t i = 0; i < cases.size(); ++i) runs[cases[i].CliOptions()].push_back(i);
  for (const auto& [options, indices] : runs) {
    TempDir out;
    std::vector<std::string> args = options;
    args.insert(args.end(), {"--jobs", "4", "--output", out.path().string()});
    for (const std::size_t i : indices) args.push_back(files[i]);
    const CliRun run = test::RunWith(args);
    EXPECT_EQ(run.status, 0) << run.err;
    for (const std::size_t i : indices) {
      EXPECT_TRUE(ReadFile(out / (std::to_string(i) + ".txt")) == cases[i].Expected())
          << "kelvane-cli --jobs 4: " << Shown(cases[i]);
    }
  }
}

}  // namespace
}  // namespace kelvane
