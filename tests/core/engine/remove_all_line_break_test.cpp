#include "engine/remove_all_line_break.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "support/literal_loop.h"
#include "support/test_support.h"

namespace kelvane {
namespace {

namespace fs = std::filesystem;
using test::Names;
using test::ReadFile;
using test::RecordingReporter;
using test::TempDir;
using test::WriteFile;

constexpr auto kMode1 = RemovalMode::kCollapseBreaks;
constexpr auto kMode2 = RemovalMode::kRemoveBreaks;
constexpr auto kMode3 = RemovalMode::kBreaksToSpaces;

const std::string kLocation(kRemoveAllLineBreakLocation);

TEST(RemoveAllLineBreak, WritesEachModeIntoTheOutputFile) {
  struct Case {
    RemovalMode mode;
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {kMode1, "a\r\n\r\n\r\nb", "a\r\nb"}, {kMode2, "x\r\n\r\ny\r\r\n\nz", "xy\r\nz"},
      {kMode3, "a\r\n\r\nb", "a  b"},       {kMode3, "a\r\nb\r\nc", "a\r\nb\r\nc"},
      {kMode2, "", "empty file"},  // an empty input reads as those words
  };
  for (const Case& c : cases) {
    TempDir in, out;
    WriteFile(in / "a.txt", c.input);
    RecordingReporter reporter;
    RemoveAllLineBreak(in / "a.txt", out / "a.txt", c.mode, reporter);
    EXPECT_TRUE(reporter.messages.empty());
    EXPECT_EQ(ReadFile(out / "a.txt"), c.expected);
    EXPECT_EQ(ReadFile(in / "a.txt"), c.input);  // the input is left as it was
    EXPECT_EQ(Names(out.path()), std::vector<std::string>{"a.txt"});
  }
}

TEST(RemoveAllLineBreak, OutputOnItsOwnInputReplacesIt) {
  TempDir dir;
  WriteFile(dir / "a.txt", "one\r\n\r\ntwo\r\n");
#ifndef _WIN32
  ::chmod((dir / "a.txt").c_str(), 0640);
#endif
  const auto before = platform::StatPath(dir / "a.txt").identity.inode;
  RecordingReporter reporter;
  RemoveAllLineBreak(dir / "a.txt", dir / "a.txt", kMode3, reporter);
  EXPECT_TRUE(reporter.messages.empty());
  EXPECT_EQ(ReadFile(dir / "a.txt"), "one  two ");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"a.txt"});
  // Replaced by a rename, not rewritten in place, and with the same permissions.
  EXPECT_NE(platform::StatPath(dir / "a.txt").identity.inode, before);
#ifndef _WIN32
  EXPECT_EQ(fs::status(dir / "a.txt").permissions() & fs::perms::mask,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif
}

#ifndef _WIN32  // permission bits and the umask
TEST(RemoveAllLineBreak, NewOutputGetsTheUsualPermissions) {
  TempDir in, out;
  WriteFile(in / "a.txt", "a\r\n\r\nb");
  const mode_t old = ::umask(027);
  RecordingReporter reporter;
  RemoveAllLineBreak(in / "a.txt", out / "a.txt", kMode1, reporter);
  ::umask(old);
  EXPECT_EQ(fs::status(out / "a.txt").permissions() & fs::perms::mask,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}
#endif

TEST(RemoveAllLineBreak, UnreadableInputIsReportedAt100AndWritesNothing) {
  TempDir in, out;
  fs::create_directory(in / "folder.txt");
  WriteFile(out / "missing.txt", "kept");
  for (const char* name : {"missing.txt", "folder.txt"}) {
    RecordingReporter reporter;
    RemoveAllLineBreak(in / name, out / name, kMode1, reporter);
    ASSERT_EQ(reporter.Lines(), std::vector<int>{100}) << name;
    EXPECT_NE(reporter.messages[0].find("\r\n" + kLocation + "at line 100\r\r"), std::string::npos);
  }
  // An existing output is not replaced by an empty one, and nothing new appears.
  EXPECT_EQ(ReadFile(out / "missing.txt"), "kept");
  EXPECT_EQ(Names(out.path()), std::vector<std::string>{"missing.txt"});
}

TEST(RemoveAllLineBreak, UnwritableOutputGivesTwoBoxesAndLeavesNothing) {
  TempDir in, out;
  WriteFile(in / "a.txt", "a\r\n\r\nb");
  fs::create_directory(out / "taken");
  const test::TestPath outputs[] = {
      out / "no-such-folder" / "a.txt",  // missing folder
      out / "taken",                     // the path is a folder
      out / std::string(300, 'n'),       // a name too long for the file system
  };
  for (const test::TestPath& output : outputs) {
    RecordingReporter reporter;
    RemoveAllLineBreak(in / "a.txt", output, kMode2, reporter);
    EXPECT_EQ(reporter.Lines(), (std::vector<int>{122, 124})) << output.string();
  }
  EXPECT_EQ(Names(out.path()), std::vector<std::string>{"taken"});
  EXPECT_TRUE(fs::is_empty(out / "taken"));
}

TEST(RemoveAllLineBreak, UnknownModeIsRefusedWithoutWriting) {
  TempDir dir;
  WriteFile(dir / "a.txt", "a\r\n\r\nb");
  RecordingReporter reporter;
  RemoveAllLineBreak(dir / "a.txt", dir / "b.txt", test::NoMode(), reporter);
  EXPECT_EQ(reporter.Lines(), std::vector<int>{114});
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"a.txt"});
}

#ifndef _WIN32  // a symbolic link needs a privilege on Windows
TEST(RemoveAllLineBreak, OutputThroughALinkReplacesTheLinkedFile) {
  TempDir in, out, elsewhere;
  WriteFile(in / "a.txt", "a\r\n\r\nb");
  WriteFile(elsewhere / "target.txt", "old");
  fs::create_symlink(elsewhere / "target.txt", out / "a.txt");
  RecordingReporter reporter;
  RemoveAllLineBreak(in / "a.txt", out / "a.txt", kMode2, reporter);
  EXPECT_TRUE(reporter.messages.empty());
  EXPECT_TRUE(fs::is_symlink(out / "a.txt"));
  EXPECT_EQ(ReadFile(elsewhere / "target.txt"), "ab");
  EXPECT_EQ(Names(elsewhere.path()), std::vector<std::string>{"target.txt"});
}
#endif

// Texts for every way the file is written: copied unchanged, rewritten in one reading with
// the first double break early or only at the end, rewritten again when mode 2's guess
// that every pair goes was wrong at the end, and written once by the analysis when the guess
// was seen wrong part way (whether it would have held at the end or not); small, and large
// enough for many pieces and the writing thread.
std::vector<std::pair<std::string, std::string>> WayTexts() {
  std::mt19937 random(11);
  std::string lines;
  while (lines.size() < (std::size_t{5} << 20)) {
    lines += std::string(20 + random() % 60, 'w');
    lines += random() % 8 == 0 ? "\r\n\r\n" : "\r\n";
  }
  std::string lfOnly = lines;
  for (char& c : lfOnly) {
    if (c == '\r') c = '\n';
  }
  const std::string tall = "\r\r\n\n";  // a pair of height 2, higher than one pass
  return {
      {"no double break", "one\r\ntwo\r\nthree\n\nfour"},
      {"large, LF only", lfOnly},
      {"double break early", "a\r\n\r\nb\r\r\n\nc"},
      {"large, double breaks throughout", lines},
      {"double break only at the end", std::string(300000, 'x') + "\r\n\r\n"},
      {"a pair higher than the passes", "x" + tall + "y\r\n\r\nz"},
      {"large, the higher pair late", lines + "x" + tall + "y"},
      {"large, the higher pair early", "x" + tall + "y" + lines},
      // Two pairs of height 2 meet at the end: a second pass, and every pair goes after all.
      {"large, the higher pair early, its passes late", "x" + tall + "y" + lines + tall + tall},
      {"empty", ""},
  };
}

TEST(RemoveAllLineBreak, WritesWhatTheLoopLeavesWhicheverWayTheFileIsWritten) {
  TempDir dir;
  for (const auto& [what, text] : WayTexts()) {
    WriteFile(dir / "in.txt", text);
    for (const RemovalMode mode : test::LoopModes()) {
      RecordingReporter reporter;
      RemoveAllLineBreak(dir / "in.txt", dir / "out.txt", mode, reporter);
      EXPECT_TRUE(reporter.messages.empty()) << what;
      const std::string expected = text.empty() ? "empty file" : test::LiteralLoop(text, mode).text;
      // Compared whole, but not printed: some are megabytes.
      EXPECT_TRUE(ReadFile(dir / "out.txt") == expected)
          << what << ", mode " << static_cast<int>(mode);
    }
  }
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"in.txt", "out.txt"}));
}

}  // namespace
}  // namespace kelvane
