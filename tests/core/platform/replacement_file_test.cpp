#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "support/test_support.h"

namespace kelvane {
namespace {

namespace fs = std::filesystem;
using test::Names;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(ReplacementFile, AnAbandonedOutputLeavesThePathAsItWas) {
  TempDir dir;
  WriteFile(dir / "old.txt", "old content");
  {
    platform::ReplacementFile existing = platform::ReplacementFile::Open(dir / "old.txt");
    existing.Write("partial", 7);
    platform::ReplacementFile fresh = platform::ReplacementFile::Open(dir / "new.txt");
    fresh.Write("partial", 7);
    // The old file and the two temporary files: a new output does not appear before it
    // is complete.
    EXPECT_EQ(Names(dir.path()).size(), 3u);
    EXPECT_FALSE(fs::exists(dir / "new.txt"));
  }
  EXPECT_EQ(ReadFile(dir / "old.txt"), "old content");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"old.txt"});
}

TEST(ReplacementFile, ACommitReplacesTheFileWholeAndKeepsItsPermissions) {
  TempDir dir;
  WriteFile(dir / "old.txt", "old content");
  fs::permissions(dir / "old.txt", fs::perms(0640));
  platform::ReplacementFile file = platform::ReplacementFile::Open(dir / "old.txt");
  file.Write("new", 3);
  EXPECT_EQ(ReadFile(dir / "old.txt"), "old content");  // nothing shows before the commit
  file.Commit(/*flushToDisk=*/true);
  EXPECT_EQ(ReadFile(dir / "old.txt"), "new");
  EXPECT_EQ(fs::status(dir / "old.txt").permissions() & fs::perms::all, fs::perms(0640));
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"old.txt"});
}

TEST(ReplacementFile, RefusesWhatIsNotAPlainFile) {
  TempDir dir;
  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  for (const char* name : {"folder", "fifo", "missing/below.txt"}) {
    EXPECT_THROW(platform::ReplacementFile::Open(dir / name), Failure) << name;
  }
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"fifo", "folder"}));
}

}  // namespace
}  // namespace kelvane
