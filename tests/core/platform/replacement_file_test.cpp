/*
 * Exercises `platform::ReplacementFile` on real temporary folders: an output is opened for a path,
 * written aside and put in place by `Commit`, and the tests then read back names and contents to
 * see what the folder holds. The `BothWays` cases run per way of writing aside, which an
 * environment variable selects before the test opens its file. A `FileState` taken by `StatPath`
 * and handed to `Commit` ties the replacement to the file that was read. The plain tests cover
 * what depends on the system: attributes and device names on Windows; links, owners, access lists
 * and holes elsewhere, where cases that need root skip without it.
 */
#ifdef _WIN32
#include <windows.h>
#undef Yield  // an old macro of windows.h's, which would rewrite YieldPort's method
#else
#include <fcntl.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/error_trap.h"
#include "platform/files.h"
#include "support/test_support.h"

namespace kelvane {
namespace {

namespace fs = std::filesystem;
using test::Names;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Both ways of writing aside: a file without a name (where the system offers it) and a
// hidden named one. Windows has only the second.
#ifdef _WIN32
class BothWays : public ::testing::TestWithParam<bool> {};
// The parameter true means the named way, so the shared cases expect a temporary file to show in
// the folder while writing.
const auto kWays = ::testing::Values(true);
#else
class BothWays : public ::testing::TestWithParam<bool> {
 protected:
  // Runs before the test body, so the variable is in place when the body calls `Open`. The last
  // argument lets it replace a value inherited from the environment.
  void SetUp() override {
    if (GetParam()) ::setenv("KELVANE_NAMED_TEMPORARY_FILES", "1", 1);
  }
  // The environment belongs to the whole process: a value left behind would turn later unnamed
  // cases into named ones. Unsetting a variable that was not set is no error, so this serves both
  // parameters.
  void TearDown() override { ::unsetenv("KELVANE_NAMED_TEMPORARY_FILES"); }
};
// Gives false and true, so a case below runs once unnamed and once named.
const auto kWays = ::testing::Bool();
#endif

// The lambda turns the parameter into the last part of the test's name, as in
// "ReplacementFile/BothWays.AnAbandonedOutputLeavesTheFolderAsItWas/Named".
INSTANTIATE_TEST_SUITE_P(ReplacementFile, BothWays, kWays,
                         [](const ::testing::TestParamInfo<bool>& named) {
                           return named.param ? "Named" : "Unnamed";
                         });

TEST_P(BothWays, AnAbandonedOutputLeavesTheFolderAsItWas) {
  TempDir dir;
  WriteFile(dir / "old.txt", "old content");
  {
    // Neither output in this block is committed. Leaving the scope destroys both objects, and that
    // alone has to remove what they wrote aside.
    platform::ReplacementFile existing = platform::ReplacementFile::Open(dir / "old.txt");
    existing.Write("partial", 7);
    platform::ReplacementFile fresh = platform::ReplacementFile::Open(dir / "new.txt");
    fresh.Write("partial", 7);
    // A new output does not appear before it is complete, and with the system's unnamed
    // files nothing at all appears while writing.
    EXPECT_FALSE(fs::exists(dir / "new.txt"));
    // Named: old.txt and one hidden file for each of the two open outputs, 3 in all. Unnamed:
    // old.txt alone, 1.
    EXPECT_EQ(Names(dir.path()).size(), GetParam() ? 3u : 1u);
  }
  EXPECT_EQ(ReadFile(dir / "old.txt"), "old content");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"old.txt"});
}

TEST_P(BothWays, ACommitReplacesTheFileWholeAndKeepsItsPermissions) {
  TempDir dir;
  WriteFile(dir / "old.txt", "old content");
#ifndef _WIN32
  // Under the common umask 022 a new file would get 0644, so finding 0640 after the commit shows
  // that the mode came from the replaced file.
  fs::permissions(dir / "old.txt", fs::perms(0640));
#endif
  platform::ReplacementFile file = platform::ReplacementFile::Open(dir / "old.txt");
  file.Write("new", 3);
  EXPECT_EQ(ReadFile(dir / "old.txt"), "old content");  // nothing shows before the commit
  // `Commit` returns notes on what it could not carry over to the new file; an empty list means
  // there was nothing to tell.
  EXPECT_TRUE(file.Commit().empty());
  EXPECT_EQ(ReadFile(dir / "old.txt"), "new");
#ifndef _WIN32
  EXPECT_EQ(fs::status(dir / "old.txt").permissions() & fs::perms::all, fs::perms(0640));
#endif
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"old.txt"});
}

#ifndef _WIN32  // permission bits and the umask
TEST_P(BothWays, ANewOutputGetsTheUsualPermissionsAndNothingIsMadeBeforeTheCommit) {
  TempDir dir;
  // The mask takes write from the group and everything from others: 0666 & ~0027 = 0640, the mode
  // the unnamed case expects below. A umask is process-wide, so the old one is put back after the
  // commit.
  const mode_t mask = ::umask(027);
  platform::ReplacementFile file = platform::ReplacementFile::Open(dir / "new.txt");
  file.Write("x", 1);
  // While writing, the named way may show its one hidden file and the unnamed way nothing. The
  // output's own name must be absent in both.
  EXPECT_TRUE(Names(dir.path()).size() <= (GetParam() ? 1u : 0u));
  EXPECT_FALSE(fs::exists(dir / "new.txt"));
  file.Commit();
  ::umask(mask);
  EXPECT_EQ(ReadFile(dir / "new.txt"), "x");
  // The umask of the moment the file was made, 027 for the unnamed one. The named one
  // learns it once per process, so only its owner's bits are certain here.
  const fs::perms perms = fs::status(dir / "new.txt").permissions() & fs::perms::all;
  if (!GetParam()) {
    EXPECT_EQ(perms, fs::perms(0640));
  }
  // Read and write without execute: 0600 is what the owner keeps under a umask that touches the
  // group and others alone.
  EXPECT_EQ(perms & fs::perms::owner_all, fs::perms(0600));
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"new.txt"});
}
#endif

TEST_P(BothWays, AFileThatAppearedAtANewOutputPathIsKept) {
  TempDir dir;
  platform::ReplacementFile file = platform::ReplacementFile::Open(dir / "new.txt");
  file.Write("ours", 4);
  // The path was free when the output was opened, so this file is news to `Commit`, which has to
  // refuse although no `FileState` was passed to it.
  WriteFile(dir / "new.txt", "saved by someone else meanwhile");
  EXPECT_THROW(file.Commit(), Failure);
  EXPECT_EQ(ReadFile(dir / "new.txt"), "saved by someone else meanwhile");
  // `file` is still in scope, so a named temporary must be gone once the failed `Commit` has
  // thrown, without waiting for the destructor.
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"new.txt"});
}

TEST_P(BothWays, AFileSavedOverTheOneReadIsKept) {
  // An editor saves by writing a new file and renaming it over the old one.
  TempDir dir;
  WriteFile(dir / "doc.txt", "as read");
  // Taken before the output is opened, as a caller would when it reads its input. `Commit` later
  // holds it against what is at the path by then.
  const platform::FileState read = platform::StatPath(dir / "doc.txt");
  platform::ReplacementFile file = platform::ReplacementFile::Open(dir / "doc.txt");
  file.Write("rewritten", 9);
  WriteFile(dir / "saved", "the editor's save");
  // The name stays doc.txt but now belongs to another file, so a check by name alone would see no
  // change.
  fs::rename(dir / "saved", dir / "doc.txt");
  EXPECT_THROW(file.Commit(read), Failure);
  EXPECT_EQ(ReadFile(dir / "doc.txt"), "the editor's save");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"doc.txt"});
}

TEST(ReplacementFile, AFileSavedBeforeTheOutputWasOpenedIsKeptToo) {
  // The save came between the reading and the opening of the output: the file at the path
  // is not the one that was read.
  TempDir dir;
  WriteFile(dir / "doc.txt", "as read");
  const platform::FileState read = platform::StatPath(dir / "doc.txt");
  WriteFile(dir / "saved", "the editor's save, longer");
  fs::rename(dir / "saved", dir / "doc.txt");
  // Opening succeeds, for what it finds is an ordinary file. The mismatch comes out in `Commit`,
  // through the state taken before the save: 7 bytes as read, 25 in the file now there.
  platform::ReplacementFile file = platform::ReplacementFile::Open(dir / "doc.txt");
  file.Write("rewritten", 9);
  EXPECT_THROW(file.Commit(read), Failure);
  EXPECT_EQ(ReadFile(dir / "doc.txt"), "the editor's save, longer");
}

#ifdef _WIN32
TEST(ReplacementFile, RefusesWhatIsNotAPlainFile) {
  TempDir dir;
  fs::create_directory(dir / "folder");
  // An existing folder, and a file whose parent folder does not exist. The listing at the end
  // shows that the missing parent is not created on the way.
  for (const char* name : {"folder", "missing/below.txt"}) {
    EXPECT_THROW(platform::ReplacementFile::Open(dir / name), Failure) << name;
  }
  // Windows reserves these names for devices, so they are passed bare, without the temporary
  // folder.
  for (const char* device : {"NUL", "CON", "COM1"}) {
    EXPECT_THROW(platform::ReplacementFile::Open(device), Failure) << device;
  }
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"folder"});
}

// For a path that cannot be read this gives `INVALID_FILE_ATTRIBUTES`, which has all bits set. A
// missing file therefore fails the "not hidden" check below instead of slipping through it.
DWORD AttributesOf(const fs::path& path) { return ::GetFileAttributesW(path.c_str()); }

TEST(ReplacementFile, AReplacedFileKeepsItsAttributesAndANewOneIsNotHidden) {
  TempDir dir;
  WriteFile(dir / "kept.txt", "old");
  // Compared as a whole word after the commit, so a bit lost or gained in the replacement fails
  // the test.
  const DWORD hiddenSystem = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
  ASSERT_TRUE(::SetFileAttributesW((dir / "kept.txt").c_str(), hiddenSystem));
  platform::ReplacementFile kept = platform::ReplacementFile::Open(dir / "kept.txt");
  kept.Write("new", 3);
  kept.Commit();
  EXPECT_EQ(ReadFile(dir / "kept.txt"), "new");
  EXPECT_EQ(AttributesOf(dir / "kept.txt"), hiddenSystem);

  platform::ReplacementFile fresh = platform::ReplacementFile::Open(dir / "fresh.txt");
  fresh.Write("x", 1);
  fresh.Commit();
  // What is written aside on Windows is a hidden file, and the attribute must not stay on the
  // finished output. Masking leaves out bits the system may set by itself, such as the archive
  // bit.
  EXPECT_EQ(AttributesOf(dir / "fresh.txt") & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"fresh.txt", "kept.txt"}));
}

TEST(ReplacementFile, AReadOnlyFileIsNotReplaced) {
  TempDir dir;
  WriteFile(dir / "locked.txt", "old");
  // The refusal is due at `Open`, before there is anything to write. The attribute is cleared
  // afterwards, since a read-only file can resist deletion when the folder is cleaned up.
  ASSERT_TRUE(::SetFileAttributesW((dir / "locked.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_THROW(platform::ReplacementFile::Open(dir / "locked.txt"), Failure);
  ::SetFileAttributesW((dir / "locked.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(ReadFile(dir / "locked.txt"), "old");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"locked.txt"});
}
#else
TEST(ReplacementFile, RefusesWhatIsNotAPlainFileWithoutOpeningIt) {
  TempDir dir;
  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // A reader waiting on the FIFO would be woken by any writer's open.
  std::atomic<bool> woken = false;
  // Opening a FIFO for reading blocks until someone opens it for writing, so `woken` stays false
  // as long as no writer has come.
  std::thread reader([&] {
    const int fd = ::open((dir / "fifo").c_str(), O_RDONLY);
    woken = true;
    if (fd >= 0) ::close(fd);
  });
  for (const char* name : {"folder", "fifo", "missing/below.txt"}) {
    EXPECT_THROW(platform::ReplacementFile::Open(dir / name), Failure) << name;
  }
  EXPECT_THROW(platform::ReplacementFile::Open("/dev/null"), Failure);
  // Gives a reader woken by mistake time to set the flag before it is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(woken);
  // The test now acts as the writer itself, which releases the reader. Without this `join()` would
  // wait forever.
  const int unblock = ::open((dir / "fifo").c_str(), O_WRONLY);
  reader.join();
  ::close(unblock);
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"fifo", "folder"}));
}

TEST(ReplacementFile, FollowsOnlyTheUsersOwnLinks) {
  TempDir dir, elsewhere;
  WriteFile(elsewhere / "target.txt", "old");
  fs::create_symlink(elsewhere / "target.txt", dir / "mine.txt");
  platform::ReplacementFile mine = platform::ReplacementFile::Open(dir / "mine.txt");
  // The link is resolved when the output is opened. The expected side is made canonical too,
  // because the temporary folder's own path may run through links.
  EXPECT_EQ(mine.TargetPath(), fs::canonical(elsewhere / "target.txt"));
  mine.Write("new", 3);
  mine.Commit();
  EXPECT_EQ(ReadFile(elsewhere / "target.txt"), "new");
  // The new content went to the link's target; renaming over the link itself would have left a
  // plain file here.
  EXPECT_TRUE(fs::is_symlink(dir / "mine.txt"));

  // A link planted by another user: only root can make one here.
  if (::geteuid() != 0) GTEST_SKIP() << "making another user's link needs root";
  fs::create_symlink(elsewhere / "target.txt", dir / "planted.txt");
  const unsigned other = test::UnusedUserId();
  // `lchown` changes the owner of the link itself, where `chown` would follow it and change the
  // target.
  ASSERT_EQ(::lchown((dir / "planted.txt").c_str(), other, other), 0);
  EXPECT_THROW(platform::ReplacementFile::Open(dir / "planted.txt"), Failure);
  EXPECT_EQ(ReadFile(elsewhere / "target.txt"), "new");
}

// Gives "(none)" when the attribute is absent, unsupported or longer than the buffer. The value is
// taken by its length, since it may be binary and has no terminating null.
std::string Attribute(const fs::path& path, const char* name) {
  char value[256];
  const ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
  return n < 0 ? std::string("(none)") : std::string(value, static_cast<std::size_t>(n));
}

TEST(ReplacementFile, KeepsExtendedAttributesAndTheAccessList) {
  TempDir dir;
  WriteFile(dir / "doc.txt", "old");
  // 7 is the length of "scanner" without its terminator, so the text read back later compares
  // equal.
  if (::setxattr((dir / "doc.txt").c_str(), "user.origin", "scanner", 7, 0) != 0) {
    GTEST_SKIP() << "this file system keeps no extended attributes";
  }
  // Owner rw, another user r, group r, mask r, others nothing.
  const std::vector<char> acl = test::AccessListBytes(
      {{0x01, 6}, {0x02, 4, test::UnusedUserId()}, {0x04, 4}, {0x10, 4}, {0x20, 0}});
  // A file system may keep user attributes but no access lists. That does not skip the test; it
  // leaves out the list's checks at the end.
  const bool withAcl = ::setxattr((dir / "doc.txt").c_str(), "system.posix_acl_access", acl.data(),
                                  acl.size(), 0) == 0;
  const std::string before = Attribute(dir / "doc.txt", "system.posix_acl_access");
  // With an access list the group bits of the mode show its mask: owner 6, mask 4, others 0 read
  // as 0640.
  const fs::perms permsBefore = fs::status(dir / "doc.txt").permissions();

  platform::ReplacementFile file = platform::ReplacementFile::Open(dir / "doc.txt");
  file.Write("new", 3);
  EXPECT_TRUE(file.Commit().empty());
  EXPECT_EQ(ReadFile(dir / "doc.txt"), "new");
  EXPECT_EQ(Attribute(dir / "doc.txt", "user.origin"), "scanner");
  if (!withAcl)
    std::cout << "this file system keeps no access lists; only the attribute was checked\n";
  if (withAcl) {
    // The access list as it was, so its mask still narrows the group.
    EXPECT_EQ(Attribute(dir / "doc.txt", "system.posix_acl_access"), before);
    EXPECT_EQ(fs::status(dir / "doc.txt").permissions(), permsBefore);
  }
}

TEST(ReplacementFile, TellsAGroupItCouldNotKeep) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving files to other users needs root";
  // A user who is not in the replaced file's group: the output cannot keep that group.
  TempDir dir;
  // The other user must be able to create and rename files in this folder, which writing aside and
  // committing there require.
  fs::permissions(dir.path(), fs::perms::all);
  WriteFile(dir / "shared.txt", "old");
  const unsigned user = test::UnusedUserId();
  const unsigned group = test::UnusedGroupId();
  ASSERT_EQ(::chown((dir / "shared.txt").c_str(), user, group), 0);
  ASSERT_EQ(::chmod((dir / "shared.txt").c_str(), 0666), 0);
  if (!test::ReachableBy(user, dir / "shared.txt", W_OK)) {
    GTEST_SKIP() << "another user cannot reach the system's temporary folder";
  }
  // The block runs in a child process, so giving up root there leaves this one as it was. Exit
  // code 2 means the user could not be switched, 1 a missing note or wrong content, 0 success. The
  // note has to name the group by its number.
  EXPECT_EXIT(
      {
        if (!test::BecomeUser(user)) std::_Exit(2);
        platform::ReplacementFile file = platform::ReplacementFile::Open(dir / "shared.txt");
        file.Write("new", 3);
        const std::vector<std::string> notes = file.Commit();
        const bool told = notes.size() == 1 && notes[0].find("group") != std::string::npos &&
                          notes[0].find(std::to_string(group)) != std::string::npos;
        std::_Exit(told && ReadFile(dir / "shared.txt") == "new" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A file its owner may write but not read is replaced all the same: no lease can be taken
// on it to tell a writer, which is no reason to refuse it.
TEST(ReplacementFile, ReplacesAFileThatMayBeWrittenButNotRead) {
  if (::geteuid() != 0) GTEST_SKIP() << "a user of its own needs root";
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::all);
  WriteFile(dir / "drop-box.txt", "old");
  const unsigned user = test::UnusedUserId();
  ASSERT_EQ(::chown((dir / "drop-box.txt").c_str(), user, user), 0);
  // 0200 is write for the owner and nothing else, so the owner's attempt to open the file for
  // reading fails.
  ASSERT_EQ(::chmod((dir / "drop-box.txt").c_str(), 0200), 0);
  if (!test::ReachableBy(user, dir / "drop-box.txt", W_OK)) {
    GTEST_SKIP() << "another user cannot reach the system's temporary folder";
  }
  EXPECT_EXIT(
      {
        if (!test::BecomeUser(user)) std::_Exit(2);
        try {
          platform::ReplacementFile file = platform::ReplacementFile::Open(dir / "drop-box.txt");
          file.Write("new", 3);
          file.Commit();
        } catch (...) {
          std::_Exit(1);
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  // The mode set above lets nobody read, so the owner's read bit is added before the content is
  // checked.
  fs::permissions(dir / "drop-box.txt", fs::perms::owner_read, fs::perm_options::add);
  EXPECT_EQ(ReadFile(dir / "drop-box.txt"), "new");
}

#endif

#ifndef _WIN32
// A sparse file copied unchanged keeps its holes: 64 MiB of nothing stays nothing on disk.
TEST(ReplacementFile, ACopyKeepsTheHolesOfASparseFile) {
  TempDir dir;
  // 64 << 20 = 67,108,864 bytes, the offset at which the tail begins.
  constexpr off_t kHole = off_t{64} << 20;
  {
    const int fd = ::open((dir / "sparse.txt").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "head\r\n", 6, 0), 6);
    // Writing far past the end leaves bytes 6 up to `kHole` unwritten. They read as zeros and,
    // where the file system supports it, take no disk blocks.
    ASSERT_EQ(::pwrite(fd, "tail\r\n", 6, kHole), 6);
    ::close(fd);
  }
  struct stat given {};
  ASSERT_EQ(::stat((dir / "sparse.txt").c_str(), &given), 0);
  // `st_blocks` counts units of 512 bytes. More than 32 MiB allocated for 12 bytes of text means
  // the gap was filled, and the copy could then prove nothing.
  if (given.st_blocks * 512 > kHole / 2) GTEST_SKIP() << "this file system keeps no holes";
  const platform::InputFile input = platform::InputFile::Open((dir / "sparse.txt").string());
  platform::ReplacementFile file = platform::ReplacementFile::Open((dir / "copy.txt").string());
  file.CopyFrom(input);
  file.Commit();
  struct stat copied {};
  ASSERT_EQ(::stat((dir / "copy.txt").c_str(), &copied), 0);
  // The size counts the hole, 67,108,864 + 6 = 67,108,870, while the blocks checked next must stay
  // below 1 MiB.
  EXPECT_EQ(copied.st_size, kHole + 6);
  EXPECT_LT(copied.st_blocks * 512, std::int64_t{1} << 20) << "the holes were written out";
  EXPECT_EQ(ReadFile(dir / "copy.txt"), ReadFile(dir / "sparse.txt"));
}
#endif

TEST(TemporaryFileNames, AreTheOnesWeMake) {
  // A leading dot, the output's name, ".kelvane-" and six letters or digits.
  for (const char* name : {".a.txt.kelvane-Ab12Cd", ".x.kelvane-000000"}) {
    EXPECT_TRUE(platform::IsTemporaryFileName(name)) << name;
  }
  // In order: no leading dot, no ending of ours, no name between the dot and the ending, and
  // neither dot nor ending.
  for (const char* name : {"a.txt.kelvane-Ab12Cd", ".a.txt", ".kelvane-abcdef", "notes.txt"}) {
    EXPECT_FALSE(platform::IsTemporaryFileName(name)) << name;
  }
}

}  // namespace
}  // namespace kelvane
