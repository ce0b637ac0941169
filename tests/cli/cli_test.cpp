#include "cli/cli.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli_support.h"
#include "support/test_support.h"

namespace kelvane {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

using test::CliRun;
using test::ExecProgram;
using test::RunWith;

TEST(Cli, RefusesToStartWithoutFilesOrFolder) {
  TempDir dir;
  WriteFile(dir / "a.txt", "x");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      // The empty list is told first, even when the folder is missing too.
      {{"--output", (dir / "missing").string()}, "No files added.\n"},
      {{}, "No files added.\n"},
      {{"--output", (dir / "missing").string(), (dir / "a.txt").string()},
       "Folder does not exist. Please select another folder.\n"},
      {{"--output", (dir / "a.txt").string(), (dir / "a.txt").string()},
       "Folder does not exist. Please select another folder.\n"},
      {{(dir / "a.txt").string()}, "Folder does not exist. Please select another folder.\n"},
      // A folder path longer than the system takes is not said to be missing.
      {{"--output", (dir / std::string(300, 'd')).string(), (dir / "a.txt").string()},
       "Folder path is too long. Please select another folder.\n"},
  };
  for (const Case& c : cases) {
    const CliRun run = RunWith(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, c.err);
  }
}

TEST(Cli, RejectsBadOptions) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--mode", "4", "--output", "/", "x"},
        std::vector<std::string>{"--colour", "x"}, std::vector<std::string>{"--output"}}) {
    const CliRun run = RunWith(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("kelvane-cli: "), std::string::npos);
  }
  const CliRun help = RunWith({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(
      help.out.find(
          "Usage: kelvane-cli [--mode 1|2|3] [--ext EXT] [OPTION]... --output DIR FILE|FOLDER..."),
      std::string::npos);
}

TEST(Cli, WritesEveryFileInOrderByMode) {
  TempDir in, other, out;
  WriteFile(in / "a.txt", "a\r\n\r\nb\r\nc");
  WriteFile(other / "a.txt", "second\r\n\r\nsame name");
  WriteFile(in / "b.txt", "x\r\n\r\n\r\ny");
  struct Case {
    std::vector<std::string> modeArgs;
    std::string a, b;
  };
  const Case cases[] = {
      {{}, "second\r\nsame name", "x\r\ny"},
      {{"--mode", "2"}, "secondsame name", "xy"},
      {{"--mode=3"}, "second  same name", "x   y"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.modeArgs;
    // The later file of the same name replaces the earlier one's output.
    for (const std::string& a :
         {std::string("--output"), out.path().string() + "/", (in / "a.txt").string(),
          (other / "a.txt").string(), (in / "b.txt").string()}) {
      args.push_back(a);
    }
    const CliRun run = RunWith(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "Done.\n");
    EXPECT_EQ(ReadFile(out / "a.txt"), c.a);
    EXPECT_EQ(ReadFile(out / "b.txt"), c.b);
  }
}

TEST(Cli, ReportsFailuresGoesOnAndExitsWithOne) {
  TempDir in, out;
  WriteFile(in / "good.txt", "a\r\n\r\nb");
  const CliRun run = RunWith({"--mode", "2", "--output", out.path().string(),
                              (in / "missing.txt").string(), (in / "good.txt").string()},
                             /*terminal=*/true);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Application Error\n"), std::string::npos);
  EXPECT_NE(run.err.find("in Tarnwick2021/08/31.AddRemove.RemoveAllLineBreak at line 100\n\n"
                         "Please email screenshot of this message to "),
            std::string::npos);
  EXPECT_NE(run.err.find("Processing: good.txt"), std::string::npos);  // the bar on a terminal
  EXPECT_EQ(ReadFile(out / "good.txt"), "ab");
  EXPECT_FALSE(std::filesystem::exists(out / "missing.txt"));
}

TEST(Cli, TakesTheFilesOfAFolderTreeInTheWalksOrder) {
  TempDir in, out, empty;
  std::filesystem::create_directories(in / "sub" / "deep");
  WriteFile(in / "a.txt", "a\r\n\r\na");
  WriteFile(in / "same.txt", "top");
  WriteFile(in / "~lock.txt", "left out");
  WriteFile(in / "sub" / "b.doc", "b\r\n\r\nb");
  WriteFile(in / "sub" / "deep" / "same.txt", "deep\r\n\r\nwins");
  WriteFile(in / "sub" / "deep" / "d.TXT", "d");
  struct Case {
    std::vector<std::string> extArgs;
    std::vector<std::string> outputs;
  };
  const Case cases[] = {
      {{}, {"a.txt", "b.doc", "d.TXT", "same.txt"}},
      {{"--ext", "txt"}, {"a.txt", "d.TXT", "same.txt"}},
      {{"--ext=doc"}, {"b.doc"}},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(out.path());
    std::filesystem::create_directory(out.path());
    std::vector<std::string> args = c.extArgs;
    for (const std::string& a : {std::string("--mode"), std::string("2"), std::string("--output"),
                                 out.path().string(), in.path().string() + "/"}) {
      args.push_back(a);
    }
    const CliRun run = RunWith(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(test::Names(out.path()), c.outputs);
  }
  // The deeper file of the same name comes later in the walk, so its result stays.
  EXPECT_EQ(ReadFile(out / "b.doc"), "bb");

  const CliRun run = RunWith({"--mode", "2", "--output", out.path().string(), in.path().string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(out / "same.txt"), "deepwins");

  const CliRun none = RunWith({"--output", out.path().string(), empty.path().string()});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err, "No files added.\n");
}

}  // namespace
}  // namespace kelvane
