// Where an output is written on POSIX systems: the walk to its folder, and the temporary
// files that nothing may leave behind.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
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

// Another user: one no account has, so that the test needs none of the machine's.
uid_t Other() { return test::UnusedUserId(); }

// A symbolic link that another user owns; only root can make one.
void PlantLink(const fs::path& target, const fs::path& link) {
  fs::create_symlink(target, link);
  ASSERT_EQ(::lchown(link.c_str(), Other(), Other()), 0);
}

// The message of the failure body throws; empty when it throws none.
template <typename Body>
std::string FailureOf(Body body) {
  try {
    body();
  } catch (const Failure& failure) {
    return failure.what();
  }
  return {};
}

TEST(OutputPath, FollowsNoOtherUsersLinkAnywhereOnThePath) {
  if (::geteuid() != 0) GTEST_SKIP() << "making another user's link needs root";
  // Root's own 0600 file, which another user's links point at.
  TempDir guarded, dir;
  WriteFile(guarded / "secret.txt", "root's");
  ::chmod((guarded / "secret.txt").c_str(), 0600);
  fs::create_directories(dir / "out");
  PlantLink(guarded.path(), dir / "theirs");              // the output folder itself
  PlantLink(guarded.path(), dir / "out" / "sub");         // a folder inside the output tree
  fs::create_symlink(dir / "theirs", dir / "mine");       // my link to their link
  fs::create_symlink(guarded.path(), dir / "rootowned");  // a link of root's own
  struct Case {
    std::string output;
    bool makeFolders;
    std::string link;  // named in the refusal
  };
  const Case cases[] = {
      {(dir / "theirs" / "secret.txt").string(), false, (dir / "theirs").string()},
      {(dir / "out" / "sub" / "secret.txt").string(), true, (dir / "out" / "sub").string()},
      {(dir / "out" / "sub" / "new" / "secret.txt").string(), true, (dir / "out" / "sub").string()},
      {(dir / "mine" / "secret.txt").string(), false, (dir / "theirs").string()},
  };
  for (const Case& c : cases) {
    const std::string refusal = FailureOf([&] {
      platform::ReplacementFile file = platform::ReplacementFile::Open(c.output, c.makeFolders);
      file.Write("overwritten", 11);
      file.Commit();
    });
    EXPECT_NE(refusal.find("\"" + c.link + "\""), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("another user (" + std::to_string(Other()) + ")"), std::string::npos)
        << refusal;
  }
  EXPECT_EQ(ReadFile(guarded / "secret.txt"), "root's");
  EXPECT_EQ(Names(guarded.path()), std::vector<std::string>{"secret.txt"});

  // Root's own links are followed.
  platform::ReplacementFile file =
      platform::ReplacementFile::Open((dir / "rootowned" / "new.txt").string());
  file.Write("x", 1);
  file.Commit();
  EXPECT_EQ(ReadFile(guarded / "new.txt"), "x");
}

TEST(OutputPath, KeepsToTheFolderItOpenedWhenALinkIsSwappedIn) {
  TempDir dir, elsewhere;
  fs::create_directories(dir / "out");
  platform::ReplacementFile file =
      platform::ReplacementFile::Open((dir / "out" / "a.txt").string());
  file.Write("ours", 4);
  // The folder is moved away and a link to elsewhere put in its place before the commit.
  fs::rename(dir / "out", dir / "moved");
  fs::create_symlink(elsewhere.path(), dir / "out");
  file.Commit();
  EXPECT_EQ(ReadFile(dir / "moved" / "a.txt"), "ours");
  EXPECT_TRUE(Names(elsewhere.path()).empty());
}

TEST(OutputPath, MakesMissingFoldersOnlyWhenAsked) {
  TempDir dir;
  const std::string deep = (dir / "a" / "b" / "c.txt").string();
  EXPECT_FALSE(FailureOf([&] { platform::ReplacementFile::Open(deep); }).empty());
  EXPECT_FALSE(fs::exists(dir / "a"));
  platform::ReplacementFile file = platform::ReplacementFile::Open(deep, true);
  file.Write("c", 1);
  file.Commit();
  EXPECT_EQ(ReadFile(dir / "a" / "b" / "c.txt"), "c");
}

// Both ways of writing aside, the unnamed file and the hidden named one.
class OutputBothWays : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) ::setenv("KELVANE_NAMED_TEMPORARY_FILES", "1", 1);
  }
  void TearDown() override { ::unsetenv("KELVANE_NAMED_TEMPORARY_FILES"); }
};
INSTANTIATE_TEST_SUITE_P(OutputPath, OutputBothWays, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& named) {
                           return named.param ? "Named" : "Unnamed";
                         });

TEST_P(OutputBothWays, ANewOutputTakesTheFoldersDefaultAccessList) {
  TempDir dir;
  // Owner rwx, group r-x, others nothing, mask r-x.
  const std::vector<char> acl = test::AccessListBytes({{0x01, 7}, {0x04, 5}, {0x10, 5}, {0x20, 0}});
  if (::setxattr(dir.path().c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) != 0) {
    GTEST_SKIP() << "this file system keeps no access lists";
  }
  const mode_t mask = ::umask(022);
  platform::ReplacementFile file = platform::ReplacementFile::Open((dir / "new.txt").string());
  file.Write("x", 1);
  file.Commit();
  ::umask(mask);
  // As an open would make it: 0666 narrowed by the list (others nothing, group by the mask).
  EXPECT_EQ(fs::status(dir / "new.txt").permissions() & fs::perms::all, fs::perms(0640));
}

// A replaced file keeps exactly its access list: none where it had none, whatever the
// folder's default list gives a new file.
TEST_P(OutputBothWays, AReplacedFileWithoutAnAccessListGetsNone) {
  TempDir dir;
  WriteFile(dir / "private.txt", "old");
  ASSERT_EQ(::chmod((dir / "private.txt").c_str(), 0640), 0);
  // A default list that lets another user read: new files take it.
  const std::vector<char> acl = test::AccessListBytes(
      {{0x01, 7}, {0x02, 4, test::UnusedUserId()}, {0x04, 5}, {0x10, 5}, {0x20, 0}});
  if (::setxattr(dir.path().c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) != 0) {
    GTEST_SKIP() << "this file system keeps no access lists";
  }
  platform::ReplacementFile file = platform::ReplacementFile::Open((dir / "private.txt").string());
  file.Write("new", 3);
  EXPECT_TRUE(file.Commit().empty());
  EXPECT_EQ(ReadFile(dir / "private.txt"), "new");
  EXPECT_LT(::getxattr((dir / "private.txt").c_str(), "system.posix_acl_access", nullptr, 0), 0)
      << "the folder's default list was given to the replaced file";
  EXPECT_EQ(fs::status(dir / "private.txt").permissions() & fs::perms::all, fs::perms(0640));
}

TEST_P(OutputBothWays, SaysWhatAppearedAtANewOutputPath) {
  TempDir dir;
  platform::ReplacementFile file = platform::ReplacementFile::Open((dir / "new.txt").string());
  file.Write("ours", 4);
  fs::create_symlink(dir / "nowhere", dir / "new.txt");  // planted during the write
  const std::string failure = FailureOf([&] { file.Commit(); });
  EXPECT_NE(failure.find("a symbolic link is there now"), std::string::npos) << failure;
  EXPECT_TRUE(fs::is_symlink(dir / "new.txt"));
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"new.txt"});
}

// A file another program has open for writing (a log) is not replaced: what it writes after
// would go to a file without a name.
TEST_P(OutputBothWays, DoesNotReplaceAFileSomeoneWritesTo) {
  TempDir dir;
  WriteFile(dir / "app.log", "line 1\n");
  const int writer = ::open((dir / "app.log").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(writer, 0);
  platform::ReplacementFile file = platform::ReplacementFile::Open((dir / "app.log").string());
  file.Write("rewritten", 9);
  const std::string failure = FailureOf([&] { file.Commit(); });
  ASSERT_EQ(::write(writer, "line 2\n", 7), 7);
  ::close(writer);
  if (failure.empty() && ReadFile(dir / "app.log") == "rewritten") {
    GTEST_SKIP() << "this file system takes no leases";
  }
  EXPECT_NE(failure.find("is open for writing in another program"), std::string::npos) << failure;
  EXPECT_EQ(ReadFile(dir / "app.log"), "line 1\nline 2\n");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"app.log"});

  // Once nobody writes to it, it is replaced.
  platform::ReplacementFile again = platform::ReplacementFile::Open((dir / "app.log").string());
  again.Write("rewritten", 9);
  again.Commit();
  EXPECT_EQ(ReadFile(dir / "app.log"), "rewritten");
}

// A link at the output that leads into a folder that does not exist is named, with where it
// points; a relative output path is told as it was given, not made absolute.
TEST_P(OutputBothWays, NamesWhatStandsInTheWayAsTheUserGaveIt) {
  TempDir dir;
  fs::create_symlink("/nonexistent-kelvane/folder/target.txt", dir / "dangling.txt");
  const std::string dangling =
      FailureOf([&] { platform::ReplacementFile::Open((dir / "dangling.txt").string()); });
  std::string told = (dir / "dangling.txt").string();  // not a string sum: GCC 12 warns
  told.insert(0, 1, '"').append(
      "\" is a symbolic link to \"/nonexistent-kelvane/folder/target.txt\", whose folder does "
      "not exist");
  EXPECT_NE(dangling.find(told), std::string::npos) << dangling;

  const fs::path here = fs::current_path();
  fs::current_path(dir.path());
  WriteFile(dir / "doc.txt", "old");
  std::string changed;
  {
    platform::ReplacementFile file = platform::ReplacementFile::Open("./doc.txt");
    file.Write("new", 3);
    WriteFile(dir / "doc.txt", "saved meanwhile by an editor");
    changed = FailureOf([&] { file.Commit(); });
  }
  fs::current_path(here);
  EXPECT_EQ(changed.rfind("\"./doc.txt\" changed while its output was written", 0), 0u) << changed;
}

// A folder that lets files be added but none removed or replaced (chattr +a) would keep a
// replacement's temporary file for good: nothing is begun there, and a folder made so while
// the output was written is looked at again before the output is named.
TEST_P(OutputBothWays, MakesNothingInAFolderThatWouldKeepIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "an append-only folder needs root";
  TempDir dir;
  WriteFile(dir / "doc.txt", "old");
  const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  int flags = 0;
  if (::ioctl(folder, FS_IOC_GETFLAGS, &flags) != 0) GTEST_SKIP() << "no file flags here";
  const auto appendOnly = [&](bool on) {
    const int set = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
    return ::ioctl(folder, FS_IOC_SETFLAGS, &set) == 0;
  };
  if (!appendOnly(true)) {
    ::close(folder);
    GTEST_SKIP() << "this file system has no append-only folders";
  }
  const std::string before = FailureOf([&] { platform::ReplacementFile::Open(dir / "doc.txt"); });
  const std::string forecast = platform::ReplacementFile::RefusalOf(dir / "doc.txt");
  appendOnly(false);
  platform::ReplacementFile file = platform::ReplacementFile::Open((dir / "doc.txt").string());
  file.Write("new", 3);
  appendOnly(true);
  const std::string during = FailureOf([&] { file.Commit(); });
  const std::vector<std::string> names = Names(dir.path());
  appendOnly(false);
  ::close(folder);
  for (const std::string& failure : {before, forecast, during}) {
    EXPECT_NE(failure.find("is append-only (chattr +a)"), std::string::npos) << failure;
  }
  EXPECT_EQ(ReadFile(dir / "doc.txt"), "old");
  if (!GetParam()) {
    EXPECT_EQ(names, std::vector<std::string>{"doc.txt"});
    return;
  }
  // A named temporary file was made before the folder changed: it is left, and named.
  ASSERT_EQ(names.size(), 2u);
  const std::string left = names[0] == "doc.txt" ? names[1] : names[0];
  EXPECT_TRUE(platform::IsTemporaryFileName(left));
  EXPECT_NE(during.find(left + "\" could not be removed"), std::string::npos) << during;
}

// Writes past the file size limit into a scratch file, and exits 0 when the failure names
// folder and $TMPDIR.
[[noreturn]] void WriteAScratchFilePastTheLimit(const std::string& folder) {
  platform::LetOversizedWritesFail();
  const struct rlimit limit = {4096, 4096};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  const std::string data(8192, 'x');
  const std::string failure = FailureOf([&] {
    platform::ScratchFile file = platform::ScratchFile::Create();
    file.Write(data.data(), data.size());
  });
  std::fprintf(stderr, "%s\n", failure.c_str());
  std::_Exit(failure.find("\"" + folder + "\"") != std::string::npos &&
                     failure.find("$TMPDIR") != std::string::npos
                 ? 0
                 : 1);
}

TEST(ScratchFile, AFailureNamesTheFolderItIsIn) {
  TempDir scratch;
  ::setenv("TMPDIR", scratch.path().c_str(), 1);
  // A write past the file size limit stands for a full folder.
  EXPECT_EXIT(WriteAScratchFilePastTheLimit(scratch.path().string()), ::testing::ExitedWithCode(0),
              "File too large");
  ::unsetenv("TMPDIR");
}

// What a program in the middle of writing many outputs leaves when a signal ends it.
TEST(NamedTemporaryFiles, AreRemovedByEverySignalThatEndsTheProgram) {
  struct Case {
    int signal;
    const char* how;  // "raise", or "throw": an exception nothing catches, which aborts
  };
  const Case cases[] = {{SIGINT, "raise"},  {SIGTERM, "raise"}, {SIGHUP, "raise"},
                        {SIGQUIT, "raise"}, {SIGUSR1, "raise"}, {SIGUSR2, "raise"},
                        {SIGALRM, "raise"}, {SIGXCPU, "raise"}, {SIGXFSZ, "raise"},
                        {SIGABRT, "raise"}, {SIGPIPE, "raise"}, {SIGABRT, "throw"}};
  for (const Case& c : cases) {
    TempDir dir;
    const pid_t child = ::fork();
    if (child == 0) {
      const struct rlimit noCore {};  // the signals that dump a core need not
      ::setrlimit(RLIMIT_CORE, &noCore);
      // More open at once than one block of the handler's slots holds.
      ::setenv("KELVANE_NAMED_TEMPORARY_FILES", "1", 1);
      std::vector<platform::ReplacementFile> open;
      for (int i = 0; i < 100; ++i) {
        open.push_back(platform::ReplacementFile::Open((dir / std::to_string(i)).string()));
        open.back().Write("partial", 7);
      }
      if (std::string(c.how) == "throw") {
        std::thread([] { throw std::runtime_error("nobody catches this"); }).join();
      }
      ::raise(c.signal);
      std::_Exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal)
        << "signal " << c.signal << " " << c.how << ": status " << status;
    EXPECT_TRUE(Names(dir.path()).empty()) << "signal " << c.signal << " " << c.how << " left "
                                           << Names(dir.path()).size() << " files";
  }
}

}  // namespace
}  // namespace kelvane
