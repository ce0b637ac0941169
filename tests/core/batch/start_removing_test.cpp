#include "batch/start_removing.h"

#ifndef _WIN32
#include <sys/mount.h>
#endif

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/paths.h"
#include "support/test_support.h"

namespace kelvane {
namespace {

namespace fs = std::filesystem;
using test::HookYield;
using test::ReadFile;
using test::RecordingReporter;
using test::TempDir;
using test::WriteFile;

// The window and its list as plain data; every call the run makes on the window is logged.
struct FakeWindow : test::FakeWindow, test::MemoryList {};

struct BatchRun {
  FakeWindow window;
  RecordingReporter reporter;
  HookYield yield;
  void operator()() {
    window.failures = &reporter;
    StartRemoving({window, window, window, reporter, yield, platform::NativeFileSystem()});
  }
  // a.txt and b.txt, each with one double break, listed in that order, out as the folder.
  void TwoEntries(const TempDir& in, const TempDir& out) {
    WriteFile(in / "a.txt", "a\r\n\r\nb");
    WriteFile(in / "b.txt", "c\r\n\r\nd");
    window.entries = {(in / "a.txt").string(), (in / "b.txt").string()};
    window.outputFolder = out.path().string();
  }
};

TEST(StartRemoving, ChecksTheListFirstThenTheFolderAndEndsQuietly) {
  TempDir dir;
  WriteFile(dir / "a.txt", "x");
  struct Case {
    std::vector<std::string> entries;
    std::string folder;
    std::string message;
  };
  const Case cases[] = {
      {{}, (dir / "missing").string(), "No files added."},  // the list is told first
      {{}, dir.path().string(), "No files added."},
      {{(dir / "a.txt").string()},
       (dir / "missing").string(),
       "Folder does not exist. Please select another folder."},
      {{(dir / "a.txt").string()},
       (dir / "a.txt").string(),
       "Folder does not exist. Please select another folder."},
      {{(dir / "a.txt").string()}, "", "Folder does not exist. Please select another folder."},
      // Longer than the system takes: not said to be missing.
      {{(dir / "a.txt").string()},
       (dir / std::string(300, 'd')).string(),
       "Folder path is too long. Please select another folder."},
  };
  for (const Case& c : cases) {
    BatchRun run;
    run.window.entries = c.entries;
    run.window.outputFolder = c.folder;
    run();
    // The message alone: no bar, no pointer, no yield.
    EXPECT_EQ(run.window.log, std::vector<std::string>{"message " + c.message});
    EXPECT_EQ(run.yield.count, 0);
    EXPECT_TRUE(run.reporter.messages.empty());
  }
}

TEST(StartRemoving, WritesEveryEntryInOrderWithProgressThenDone) {
  TempDir in, out;
  WriteFile(in / "a.txt", "a\r\n\r\nb");
  WriteFile(in / "b.txt", "c\r\n\r\n\r\nd");
  WriteFile(in / "c.txt", "no double break\r\n");
  BatchRun run;
  run.window.entries = {(in / "a.txt").string(), (in / "b.txt").string(), (in / "c.txt").string()};
  run.window.outputFolder = out.path().string() + kSeparator;  // the doubled separator is collapsed
  run.window.selectedOption = 2;
  std::vector<bool> busyAtYield;
  run.yield.hook = [&](int) { busyAtYield.push_back(run.window.busy); };
  run();

  ASSERT_EQ(run.window.barValues.size(), 4u);
  EXPECT_NEAR(run.window.barValues[0], 100.0 / 3, 1e-9);
  EXPECT_NEAR(run.window.barValues[1], 200.0 / 3, 1e-9);
  EXPECT_DOUBLE_EQ(run.window.barValues[2], 100);
  EXPECT_DOUBLE_EQ(run.window.barValues[3], 0);
  EXPECT_EQ(run.window.barTexts, (std::vector<std::string>{"Processing: a.txt", "Processing: b.txt",
                                                           "Processing: c.txt", "Progress Bar"}));
  EXPECT_EQ(run.window.messages, std::vector<std::string>{"Done."});
  EXPECT_EQ(run.window.log.back(), "message Done.");
  // The busy pointer comes after the first yield and goes before the bar is reset.
  EXPECT_EQ(busyAtYield, (std::vector<bool>{false, true, true}));
  EXPECT_EQ(run.window.log[run.window.log.size() - 4], "default");
  EXPECT_FALSE(run.window.busy);

  EXPECT_EQ(test::Names(out.path()), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
  EXPECT_EQ(ReadFile(out / "a.txt"), "ab");
  EXPECT_EQ(ReadFile(out / "b.txt"), "cd");
  EXPECT_EQ(ReadFile(out / "c.txt"), "no double break\r\n");
  EXPECT_TRUE(run.reporter.messages.empty());
}

TEST(StartRemoving, WithNoOptionSelectedWritesNothingAndStillSaysDone) {
  TempDir in, out;
  WriteFile(in / "a.txt", "a\r\n\r\nb");
  BatchRun run;
  run.window.entries = {(in / "a.txt").string()};
  run.window.outputFolder = out.path().string();
  run.window.selectedOption = 0;
  run();
  EXPECT_TRUE(test::Names(out.path()).empty());
  EXPECT_EQ(run.window.barTexts, (std::vector<std::string>{"Processing: a.txt", "Progress Bar"}));
  EXPECT_EQ(run.window.messages, std::vector<std::string>{"Done."});
}

TEST(StartRemoving, SameNamesMeetInTheOutputFolderAndAnInputFolderGetsItsResult) {
  TempDir first, second, out;
  WriteFile(first / "a.txt", "first\r\n\r\none");
  WriteFile(second / "a.txt", "second\r\n\r\none");
  WriteFile(out / "own.txt", "own\r\n\r\nfile");
  BatchRun run;
  run.window.entries = {(first / "a.txt").string(), (second / "a.txt").string(),
                        (out / "own.txt").string()};
  run.window.outputFolder = out.path().string();
  run.window.selectedOption = 3;
  run();
  EXPECT_EQ(ReadFile(out / "a.txt"), "second  one");         // the later entry's output stays
  EXPECT_EQ(ReadFile(out / "own.txt"), "own  file");         // replaced by its result
  EXPECT_EQ(ReadFile(first / "a.txt"), "first\r\n\r\none");  // inputs elsewhere untouched
  EXPECT_EQ(test::Names(out.path()), (std::vector<std::string>{"a.txt", "own.txt"}));
  EXPECT_TRUE(run.reporter.messages.empty());
}

TEST(StartRemoving, NeverWritesOverTheFileOfAnotherEntryOfTheRun) {
  // A folder tree run into its own top folder: D/sub/a.txt's output is D/a.txt, the file
  // of another entry, whichever comes first. That entry keeps its own result.
  for (const bool deeperFirst : {false, true}) {
    TempDir d;
    fs::create_directories(d / "sub");
    WriteFile(d / "a.txt", "top\r\n\r\nfile");
    WriteFile(d / "sub" / "a.txt", "deeper\r\n\r\nfile");
    BatchRun run;
    run.window.entries = {(d / "a.txt").string(), (d / "sub" / "a.txt").string()};
    if (deeperFirst) std::swap(run.window.entries[0], run.window.entries[1]);
    // Spelled another way than the entries, with a doubled separator.
    run.window.outputFolder = (d / "sub" / "..").string() + kSeparator;
    run.window.selectedOption = 2;
    run();
    EXPECT_EQ(ReadFile(d / "a.txt"), "topfile") << deeperFirst;
    EXPECT_EQ(ReadFile(d / "sub" / "a.txt"), "deeper\r\n\r\nfile") << deeperFirst;
    // At the opening of the output (and the write that finds none), naming the entry.
    EXPECT_EQ(run.reporter.Lines(), (std::vector<int>{122, 124})) << deeperFirst;
    const std::string entry = deeperFirst ? "entry 2 of this run" : "entry 1 of this run";
    EXPECT_NE(run.reporter.messages[0].find(entry), std::string::npos) << run.reporter.messages[0];
    EXPECT_EQ(run.window.messages, std::vector<std::string>{"Done."});
  }
}

#ifndef _WIN32
// The output folder is the entries' folder seen through a bind mount: no spelling of the
// path tells the two apart, the file itself does.
TEST(StartRemoving, NeverWritesOverAnEntrysFileReachedThroughABindMount) {
  TempDir d, view;
  if (::mount(d.path().c_str(), view.path().c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "cannot bind-mount here: " << std::strerror(errno);
  }
  fs::create_directories(d / "sub");
  WriteFile(d / "a.txt", "top\r\n\r\nfile");
  WriteFile(d / "sub" / "a.txt", "deeper\r\n\r\nfile");
  BatchRun run;
  run.window.entries = {(d / "a.txt").string(), (d / "sub" / "a.txt").string()};
  run.window.outputFolder = view.path().string();
  run.window.selectedOption = 2;
  run();
  ::umount2(view.path().c_str(), MNT_DETACH);
  // The first entry's own file, rewritten in place; the second output refused.
  EXPECT_EQ(ReadFile(d / "a.txt"), "topfile");
  EXPECT_EQ(ReadFile(d / "sub" / "a.txt"), "deeper\r\n\r\nfile");
  EXPECT_EQ(run.reporter.Lines(), (std::vector<int>{122, 124}));
  EXPECT_NE(run.reporter.messages[0].find("entry 1 of this run"), std::string::npos);
}
#endif

TEST(StartRemoving, AFailingEntryIsReportedAndTheRunGoesOn) {
  TempDir in, out;
  fs::create_directory(in / "folder.txt");
  WriteFile(in / "good.txt", "a\r\n\r\nb");
  BatchRun run;
  run.window.entries = {(in / "folder.txt").string(), (in / "good.txt").string()};
  run.window.outputFolder = out.path().string();
  run();
  ASSERT_FALSE(run.reporter.messages.empty());
  EXPECT_NE(run.reporter.messages[0].find("in Tarnwick2021/08/31.AddRemove.RemoveAllLineBreak "),
            std::string::npos);
  EXPECT_EQ(ReadFile(out / "good.txt"), "a\r\nb");
  EXPECT_FALSE(fs::exists(out / "folder.txt"));
  EXPECT_EQ(run.window.messages, std::vector<std::string>{"Done."});
}

TEST(StartRemoving, AFailedStepIsReportedWithItsLineAndTheRunGoesOn) {
  TempDir in, out;
  BatchRun run;
  run.TwoEntries(in, out);
  run.window.failBarText = [](const std::string& text) { return text == "Processing: a.txt"; };
  run();
  EXPECT_EQ(run.reporter.Lines(), std::vector<int>{108});
  EXPECT_NE(
      run.reporter.messages[0].find("in Tarnwick2021/08/31.Form1.PushButton2_Click at line 108"),
      std::string::npos);
  // The failed text step left the text alone; the entry was still written.
  EXPECT_EQ(run.window.barTexts, (std::vector<std::string>{"Processing: b.txt", "Progress Bar"}));
  EXPECT_EQ(ReadFile(out / "a.txt"), "a\r\nb");
  EXPECT_EQ(ReadFile(out / "b.txt"), "c\r\nd");
}

TEST(StartRemoving, ReadsTheListFolderAndOptionsAfreshForEveryEntry) {
  TempDir in, out, later;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) WriteFile(in / name, "x\r\n\r\ny");
  WriteFile(in / "added.txt", "added");
  BatchRun run;
  run.window.entries = {(in / "a.txt").string(), (in / "b.txt").string(), (in / "c.txt").string()};
  run.window.outputFolder = out.path().string();
  run.window.selectedOption = 1;
  run.yield.hook = [&](int n) {
    if (n == 1) run.window.entries.push_back((in / "added.txt").string());  // counted, not run
    if (n == 2) run.window.selectedOption = 2;
    if (n == 3) run.window.outputFolder = later.path().string();
  };
  run();
  EXPECT_EQ(ReadFile(out / "a.txt"), "x\r\ny");
  EXPECT_EQ(ReadFile(out / "b.txt"), "xy");
  EXPECT_EQ(ReadFile(later / "c.txt"), "xy");
  EXPECT_FALSE(fs::exists(out / "added.txt") || fs::exists(later / "added.txt"));
  EXPECT_EQ(run.yield.count, 3);
  ASSERT_EQ(run.window.barValues.size(), 4u);
  EXPECT_DOUBLE_EQ(run.window.barValues[0], 100.0 / 3);  // read before the entry was added
  EXPECT_DOUBLE_EQ(run.window.barValues[1], 50);         // 2 of 4
  EXPECT_DOUBLE_EQ(run.window.barValues[2], 75);
}

TEST(StartRemoving, AnEntryGoneBeforeItsTurnFailsAndTheStepKeepsThePreviousPath) {
  TempDir in, out;
  BatchRun run;
  run.TwoEntries(in, out);
  // Removed during the first yield, before the busy pointer holds the list still.
  run.yield.hook = [&](int n) {
    if (n == 1) run.window.entries.pop_back();
  };
  run();
  EXPECT_EQ(run.reporter.Lines(), std::vector<int>{110});
  // The second pass worked with the first entry's path again.
  EXPECT_EQ(run.window.barTexts,
            (std::vector<std::string>{"Processing: a.txt", "Processing: a.txt", "Progress Bar"}));
  EXPECT_DOUBLE_EQ(run.window.barValues[1], 200);  // 2 of 1; the bar draws it full
  EXPECT_FALSE(fs::exists(out / "b.txt"));
  EXPECT_EQ(run.window.messages, std::vector<std::string>{"Done."});
}

}  // namespace
}  // namespace kelvane
