// One small test per fault found and fixed, named for what now holds, on kelvane-cli (the
// faults of the core alone are tested in tests/core/). Each failed before its fault was
// fixed.
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli_support.h"
#include "support/test_support.h"

namespace kelvane {
namespace {

namespace fs = std::filesystem;
using test::CliRun;
using test::Names;
using test::ReadFile;
using test::RunProgramPrepared;
using test::RunWith;
using test::TempDir;
using test::WriteFile;

// "A7.txt" for ("A", 7).
std::string Numbered(const char* prefix, int i) {
  return std::string(prefix).append(std::to_string(i)).append(".txt");
}

// Every file of a folder, name and content.
std::vector<std::string> Contents(const fs::path& folder) {
  std::vector<std::string> contents;
  for (const std::string& name : Names(folder)) {
    contents.push_back(name + "=" +
                       (fs::is_symlink(folder / name) ? "link" : ReadFile(folder / name)));
  }
  return contents;
}

// Puts the file at path on the descriptor fd of the program (flags as for open).
std::function<void()> OnStream(int fd, const std::string& path, int flags) {
  return [=] {
    const int file = ::open(path.c_str(), flags, 0644);
    ::dup2(file, fd);
    ::close(file);
  };
}

std::function<void()> Closed(int fd) {
  return [=] { ::close(fd); };
}

TEST(Regression, AClosedOrFailingStreamTheRunNeedsIsAnError) {
  TempDir in, out;
  WriteFile(in / "a.txt", "a\r\n\r\nb");
  const std::string file = (in / "a.txt").string();
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::function<void()> prepare;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"the filter, standard input closed", {"-"}, Closed(0), 2, "standard input is closed"},
      {"the filter, standard output closed", {"-"}, Closed(1), 2, "standard output is closed"},
      {"a dry run, standard output closed",
       {"--dry-run", file},
       Closed(1),
       2,
       "standard output is closed"},
      {"a dry run onto a full disk",
       {"--dry-run", file},
       OnStream(1, "/dev/full", O_WRONLY),
       1,
       "cannot write standard output: No space left on device"},
      {"the filter onto a full disk",
       {"-"},
       OnStream(1, "/dev/full", O_WRONLY),
       1,
       "No space left on device"},
      // What was asked for is the text on standard output: with none, nothing was done.
      {"--help, standard output closed", {"--help"}, Closed(1), 2, "write error"},
      {"--version, standard output closed", {"--version"}, Closed(1), 2, "write error"},
      {"--completion, standard output closed",
       {"--completion", "bash"},
       Closed(1),
       2,
       "write error"},
      // A run that names files keeps standard output free: its summary is a message.
      {"a run beside a full standard output",
       {"--output", out.path().string(), file},
       OnStream(1, "/dev/full", O_WRONLY),
       0,
       "kelvane-cli: 1 file: 1 written, 0 unchanged, 0 skipped, 0 failed\n"},
  };
  for (const Case& c : cases) {
    const auto prepare = [&] {
      OnStream(0, file, O_RDONLY)();
      c.prepare();
    };
    const CliRun run = RunProgramPrepared(c.args, prepare);
    EXPECT_EQ(run.status, c.status) << c.what << ": " << run.err;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << c.what << ": " << run.err;
  }
  EXPECT_EQ(ReadFile(in / "a.txt"), "a\r\n\r\nb");
}

TEST(Regression, RefusesToReadItsOwnOutput) {
  // `kelvane-cli - < f >> f` would read what it writes, without end.
  TempDir dir;
  WriteFile(dir / "f.txt", "a\r\n\r\nb");
  const std::string file = (dir / "f.txt").string();
  const CliRun run = RunProgramPrepared({"--mode", "3", "-"}, [&] {
    OnStream(0, file, O_RDONLY)();
    OnStream(1, file, O_WRONLY | O_APPEND)();
  });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "kelvane-cli: -: input file is output file\n");
  EXPECT_EQ(ReadFile(dir / "f.txt"), "a\r\n\r\nb");
}

TEST(Regression, AFilterWhoseReaderWentAwayEndsQuietly) {
  // `kelvane-cli - < big | head -c 1`: the reader is gone before most of the text is written.
  TempDir dir;
  std::string text;
  while (text.size() < (std::size_t{4} << 20)) text += "a line of text\r\n\r\n";
  WriteFile(dir / "big.txt", text);
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  const CliRun run = RunProgramPrepared(
      {"--mode", "1", "-"},
      [&] {
        OnStream(0, (dir / "big.txt").string(), O_RDONLY)();
        ::dup2(pipe[1], 1);
        ::close(pipe[0]);
        ::close(pipe[1]);
      },
      [&] {
        ::close(pipe[1]);
        ::close(pipe[0]);  // the reader goes before reading anything
      });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "");
}

TEST(Regression, AWritePastTheFileSizeLimitFailsForThatFileAlone) {
  TempDir in, out;
  std::string big;
  while (big.size() < 20000) big += "text\r\n\r\n";
  WriteFile(in / "big.txt", big);
  WriteFile(in / "small.txt", "a\r\n\r\nb");
  const CliRun run = RunProgramPrepared(
      {"--output", out.path().string(), (in / "big.txt").string(), (in / "small.txt").string()},
      [] {
        const struct rlimit limit { 4096, 4096 };
        ::setrlimit(RLIMIT_FSIZE, &limit);
      });
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
  EXPECT_EQ(Names(out.path()), std::vector<std::string>{"small.txt"});
  EXPECT_EQ(ReadFile(out / "small.txt"), "a\r\nb");
}

TEST(Regression, SaysAFilePathIsTooLongRatherThanMissing) {
  TempDir dir, out;
  const CliRun run =
      RunWith({"--output", out.path().string(), (dir / (std::string(300, 'f') + ".txt")).string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("File name too long"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("File not found"), std::string::npos) << run.err;
}

TEST(Regression, ShowsControlCharactersInNamesEscaped) {
  TempDir in, out;
  const std::string crafted = "title\x1b]0;owned\x07\nFAKE LINE.txt";
  WriteFile(in / crafted, "a\r\n\r\nb");
  const CliRun run = RunWith({"--output", out.path().string(), (in / crafted).string(),
                              (in / ("gone" + crafted)).string()},
                             /*terminal=*/true);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.find("\x1b]0;"), std::string::npos);
  EXPECT_EQ(run.err.find("\x07"), std::string::npos);
  EXPECT_EQ(run.err.find("\nFAKE LINE"), std::string::npos);
  EXPECT_NE(run.err.find("Processing: title\\e]0;owned\\x07\\nFAKE LINE.txt"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("gonetitle\\e]0;owned\\x07\\nFAKE LINE.txt"), std::string::npos);
  // Nor a separator of lines, or a character that shows nothing.
  const std::string unseen = "zero\xe2\x80\x8bwidth\xe2\x80\xa8line.txt";
  const CliRun hidden = RunWith({"-n", (in / unseen).string()});
  EXPECT_EQ(hidden.out.find(unseen), std::string::npos) << hidden.out;
  EXPECT_NE(hidden.out.find("zero\\xe2\\x80\\x8bwidth\\xe2\\x80\\xa8line.txt"), std::string::npos)
      << hidden.out;
  EXPECT_EQ(ReadFile(out / crafted), "a\r\nb");  // the file keeps its name
}

TEST(Regression, RefusesADeviceAndWritesNothingForIt) {
  TempDir out;
  const CliRun run = RunWith({"--output", out.path().string(), "/dev/null"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("it is a device, not a file"), std::string::npos) << run.err;
  EXPECT_TRUE(test::Names(out.path()).empty());
}

TEST(Regression, RunsAFolderIntoItselfWithoutLosingAFile) {
  TempDir d;
  std::filesystem::create_directories(d / "sub");
  WriteFile(d / "a.txt", "top\r\n\r\nfile");
  WriteFile(d / "sub" / "a.txt", "deeper\r\n\r\nfile");
  const CliRun run = RunWith({"--mode", "2", "--output", d.path().string(), d.path().string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("would replace the file of entry 1 of this run"), std::string::npos);
  EXPECT_EQ(ReadFile(d / "a.txt"), "topfile");
  EXPECT_EQ(ReadFile(d / "sub" / "a.txt"), "deeper\r\n\r\nfile");
}

TEST(Regression, AStandardErrorNobodyReadsDoesNotStopTheRun) {
  for (const bool closed : {false, true}) {
    TempDir in, out;
    WriteFile(in / "good.txt", "a\r\n\r\nb");
    // The first file fails, so a message is written before the second is processed; standard
    // error is a pipe nobody reads, or closed.
    const CliRun run =
        RunProgramPrepared({"--mode", "2", "--output", out.path().string(),
                            (in / "missing.txt").string(), (in / "good.txt").string()},
                           [closed] {
                             int unread[2];
                             if (closed || ::pipe(unread) != 0) {
                               ::close(2);
                               return;
                             }
                             ::close(unread[0]);
                             ::dup2(unread[1], 2);
                             ::close(unread[1]);
                           });
    EXPECT_EQ(run.status, 1) << closed;
    EXPECT_EQ(ReadFile(out / "good.txt"), "ab") << closed;
    EXPECT_EQ(ReadFile(in / "good.txt"), "a\r\n\r\nb") << closed;
  }
}

TEST(Regression, OutputsThatLandOnOneFileAreWrittenInOrder) {
  // out/A<i>.txt is the user's own link to B<i>.txt, which does not exist yet: the outputs of
  // in/A<i>.txt and in/B<i>.txt both land on out/B<i>.txt, whatever their names say.
  TempDir in;
  constexpr int kPairs = 40;
  for (int i = 0; i < kPairs; ++i) {
    WriteFile(in / Numbered("A", i), std::string("first\r\n\r\n").append(std::to_string(i)));
    WriteFile(in / Numbered("B", i), std::string("second\r\n\r\n").append(std::to_string(i)));
  }
  std::vector<std::string> args;
  for (int i = 0; i < kPairs; ++i) {
    args.push_back((in / Numbered("A", i)).string());
    args.push_back((in / Numbered("B", i)).string());
  }
  const auto runWith = [&](const std::string& jobs) {
    TempDir out;
    for (int i = 0; i < kPairs; ++i) {
      fs::create_symlink(Numbered("B", i), out / Numbered("A", i));
    }
    std::vector<std::string> all = {"--jobs", jobs, "--output", out.path().string()};
    all.insert(all.end(), args.begin(), args.end());
    const CliRun run = RunWith(all);
    return std::make_pair(run, Contents(out.path()));
  };
  const auto [one, oneContents] = runWith("1");
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(oneContents.size(), 2u * kPairs);
  for (int attempt = 0; attempt < 3; ++attempt) {
    const auto [many, manyContents] = runWith("8");
    EXPECT_EQ(many.status, one.status) << many.err;
    EXPECT_EQ(many.err, one.err);
    EXPECT_EQ(manyContents, oneContents);
  }
}

TEST(Regression, RunsWithFewerThreadsWhenTheSystemAllowsNoMore) {
  TempDir in, out;
  fs::permissions(out.path(), fs::perms::all);
  for (int i = 0; i < 20; ++i) WriteFile(in / Numbered("f", i), "a\r\n\r\nb");
  // The limit counts every process of the user: one that no account has runs nothing else.
  const unsigned user = test::UnusedUserId();
  // Root starts threads past any limit: the run is a user's, from a copy they can reach.
  const bool root = ::geteuid() == 0;
  const std::string program = root ? test::ProgramForUser(user) : std::string();
  if (root && program.empty()) GTEST_SKIP() << test::WhyUserCannotRun();
  const CliRun run = RunProgramPrepared(
      {"--jobs", "16", "--output", out.path().string(), in.path().string()},
      [&] {
        if (root && (::setgid(user) != 0 || ::setuid(user) != 0)) std::_Exit(120);
        const struct rlimit one { 1, 1 };
        ::setrlimit(RLIMIT_NPROC, &one);  // no thread may start
        // Nor may the leak checker's of a sanitizer build, which would fail the exit.
        ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      },
      [] {}, program);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Names(out.path()).size(), 20u);
}

TEST(Regression, LooksAtAPipeForNulBytesWithoutReadingItTwice) {
  TempDir dir, out;
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::vector<std::string> options;
    std::string out, err;
  };
  const Case cases[] = {
      {{"--skip-binary", "--output", out.path().string()},
       "",
       "kelvane-cli: 1 file: 1 written, 0 unchanged, 0 skipped, 0 failed\n"},
      {{"--skip-binary", "--dry-run"}, ": changes, 1 line break removed", ""},
  };
  for (const Case& c : cases) {
    std::thread writer([&] {
      const int fd = ::open(fifo.c_str(), O_WRONLY);
      test::WriteAllTo(fd, "c\r\n\r\nd");
      ::close(fd);
    });
    std::vector<std::string> args = c.options;
    args.push_back(fifo.string());
    const CliRun run = RunWith(args);
    writer.join();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
    EXPECT_EQ(run.err, c.err);
  }
  EXPECT_EQ(ReadFile(out / "fifo"), "c\r\nd");
}

TEST(Regression, ForetellsAnOutputTheRunWouldRefuse) {
  // A folder run into itself: the deeper a.txt would write over the top one.
  TempDir d;
  fs::create_directories(d / "sub");
  WriteFile(d / "a.txt", "top\r\n\r\nfile");
  WriteFile(d / "sub" / "a.txt", "deeper\r\n\r\nfile");
  const CliRun run = RunWith({"--dry-run", "--output", d.path().string(), d.path().string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("sub/a.txt: changes, 1 line break removed; not written: The output \"" +
                         (d / "a.txt").string() + "\" would replace the file of entry 1"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("2 files: 2 would change, 0 unchanged, 1 refused;"), std::string::npos)
      << run.out;
  EXPECT_EQ(ReadFile(d / "a.txt"), "top\r\n\r\nfile");
}

// Run by root over a user's folder, a link that another user planted there to a file only
// root may read is left out, and said so, as a folder's walk or a list meets it; a FILE
// named on the command line is the user's own choice and is followed.
TEST(Regression, FollowsNoOtherUsersLinkAFolderOrAListLeadsTo) {
  if (::geteuid() != 0) GTEST_SKIP() << "making another user's link needs root";
  TempDir guarded, user, out;
  WriteFile(guarded / "secret.txt", "root's\r\n\r\nonly");
  ASSERT_EQ(::chmod((guarded / "secret.txt").c_str(), 0600), 0);
  WriteFile(user / "mine.txt", "a\r\n\r\nb");
  const unsigned other = test::UnusedUserId();
  const auto plant = [&](const fs::path& target, const fs::path& link) {
    fs::create_symlink(target, link);
    ASSERT_EQ(::lchown(link.c_str(), other, other), 0);
  };
  plant(guarded / "secret.txt", user / "theirs.txt");
  plant(guarded.path(), user / "their-folder");
  fs::create_symlink(guarded / "secret.txt", user / "roots.txt");  // root's own: followed
  const std::string refused = "a symbolic link that another user (" + std::to_string(other) + ")";

  const CliRun walk = RunWith({"-o", out.path().string(), user.path().string()});
  EXPECT_EQ(walk.status, 1);
  EXPECT_NE(walk.err.find((user / "theirs.txt").string() + ": left out: it is " + refused),
            std::string::npos)
      << walk.err;
  EXPECT_EQ(Names(out.path()), (std::vector<std::string>{"mine.txt", "roots.txt"}));

  fs::remove_all(out.path());
  fs::create_directories(out.path());
  WriteFile(user / "list", (user / "theirs.txt").string() + "\n" +
                               (user / "their-folder" / "secret.txt").string() + "\n" +
                               (user / "mine.txt").string() + "\n");
  const CliRun list =
      RunWith({"-o", out.path().string(), "--files-from", (user / "list").string()});
  EXPECT_EQ(list.status, 1);
  EXPECT_NE(list.err.find((user / "theirs.txt").string() + ": Cannot read: it is " + refused),
            std::string::npos)
      << list.err;
  EXPECT_NE(list.err.find("the way there goes through \"" + (user / "their-folder").string() +
                          "\", " + refused),
            std::string::npos)
      << list.err;
  EXPECT_EQ(Names(out.path()), std::vector<std::string>{"mine.txt"});

  const CliRun named = RunWith({"-o", out.path().string(), (user / "theirs.txt").string()});
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(ReadFile(out / "theirs.txt"), "root's\r\nonly");
}

// Sets or clears a file's immutable or append-only mark (chattr +i, +a); false where the
// file system has none.
bool Mark(const fs::path& path, int mark, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | mark : flags & ~mark;
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return done;
}

// Every output the run would refuse is foretold by the dry run, with status 1, and the run's
// own message names the cause ("Operation not permitted" alone says nothing).
TEST(Regression, TheDryRunForetellsEveryOutputTheRunWouldRefuse) {
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* what;
    bool needsRoot;
    std::function<bool(const fs::path& out)> make;  // false: cannot be made here
    std::function<void(const fs::path& out)> undo;
    std::string cause;
    bool asAnotherUser = false;
  };
  const auto nothing = [](const fs::path&) {};
  const Case cases[] = {
      {"a folder at the output", false,
       [](const fs::path& out) { return fs::create_directory(out / "a.txt"); }, nothing,
       "it is a folder, not a file"},
      {"a pipe at the output", false,
       [](const fs::path& out) { return ::mkfifo((out / "a.txt").c_str(), 0600) == 0; }, nothing,
       "it is a pipe, not a file"},
      {"an immutable file", true,
       [](const fs::path& out) {
         WriteFile(out / "a.txt", "old");
         return Mark(out / "a.txt", FS_IMMUTABLE_FL, true);
       },
       [](const fs::path& out) { Mark(out / "a.txt", FS_IMMUTABLE_FL, false); },
       "it is immutable (chattr +i), so it cannot be replaced"},
      {"an append-only file", true,
       [](const fs::path& out) {
         WriteFile(out / "a.txt", "old");
         return Mark(out / "a.txt", FS_APPEND_FL, true);
       },
       [](const fs::path& out) { Mark(out / "a.txt", FS_APPEND_FL, false); },
       "it is append-only (chattr +a), so it cannot be replaced"},
      {"an immutable folder", true,
       [](const fs::path& out) { return Mark(out, FS_IMMUTABLE_FL, true); },
       [](const fs::path& out) { Mark(out, FS_IMMUTABLE_FL, false); },
       "is immutable (chattr +i): nothing can be made in it"},
      {"an append-only folder", true,
       [](const fs::path& out) {
         WriteFile(out / "a.txt", "old");
         return Mark(out, FS_APPEND_FL, true);
       },
       [](const fs::path& out) { Mark(out, FS_APPEND_FL, false); },
       "is append-only (chattr +a): a file can be added there, but none can be replaced"},
      {"another user's link", true,
       [](const fs::path& out) {
         fs::create_symlink("/tmp/elsewhere.txt", out / "a.txt");
         const unsigned other = test::UnusedUserId();
         return ::lchown((out / "a.txt").c_str(), other, other) == 0;
       },
       nothing, "a symbolic link that another user"},
      {"a read-only mount", true,
       [](const fs::path& out) {
         return ::mount(out.c_str(), out.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                ::mount(nullptr, out.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) ==
                    0;
       },
       [](const fs::path& out) { ::umount2(out.c_str(), MNT_DETACH); },
       "is on a file system mounted read-only"},
      {"a folder the user may not write", true,
       [](const fs::path& out) {
         fs::permissions(out, fs::perms(0755));
         return true;
       },
       nothing, "you may not make files in the folder", true},
  };
  for (const Case& c : cases) {
    if (c.needsRoot && !root) continue;
    TempDir in, out;
    WriteFile(in / "a.txt", "a\r\n\r\nb");
    fs::permissions(in.path(), fs::perms(0755));
    fs::permissions(in / "a.txt", fs::perms(0644));
    if (!c.make(out.path())) {
      std::cout << c.what << ": cannot be made on this file system; left out\n";
      c.undo(out.path());
      continue;
    }
    const unsigned other = test::UnusedUserId();
    const std::string program = c.asAnotherUser ? test::ProgramForUser(other) : std::string();
    if (c.asAnotherUser && (program.empty() || !test::ReachableBy(other, in / "a.txt", R_OK))) {
      std::cout << c.what << ": left out: " << test::WhyUserCannotRun() << "\n";
      c.undo(out.path());
      continue;
    }
    const auto asUser = [&] {
      if (c.asAnotherUser && (::setgid(other) != 0 || ::setuid(other) != 0)) std::_Exit(120);
    };
    const std::vector<std::string> args = {"-o", out.path().string(), (in / "a.txt").string()};
    std::vector<std::string> dryArgs = args;
    dryArgs.insert(dryArgs.begin(), "--dry-run");
    const CliRun dry = RunProgramPrepared(
        dryArgs, asUser, [] {}, program);
    const CliRun run = RunProgramPrepared(
        args, asUser, [] {}, program);
    c.undo(out.path());
    EXPECT_EQ(dry.status, 1) << c.what << ": " << dry.out << dry.err;
    EXPECT_NE(dry.out.find("; not written: "), std::string::npos) << c.what << ": " << dry.out;
    EXPECT_NE(dry.out.find(c.cause), std::string::npos) << c.what << ": " << dry.out;
    EXPECT_NE(dry.out.find("1 refused"), std::string::npos) << c.what << ": " << dry.out;
    EXPECT_EQ(run.status, 1) << c.what << ": " << run.err;
    EXPECT_NE(run.err.find(c.cause), std::string::npos) << c.what << ": " << run.err;
  }
}

// Another program that keeps opening, writing and closing a file (an editor saving, a logger
// that reopens) loses no write to an in-place rewrite: a write that came while the output was
// made keeps the file as it is, and one that came as the output took its place is kept (and
// named). The writer adds its count and a double break at the file's end as fast as it can,
// with a pause now and then, and not at all during every fourth run (so that some runs are
// let through however slow the program is), while two processes of the test's own keep both
// cores busy (a run preempted while it holds the file is what let a writer slip past it);
// every count must be in the file, or in a kept one, at the end.
TEST(Regression, AnotherProgramsWriteIsNeverLostToARewriteInPlace) {
  TempDir dir;
  const fs::path file = dir / "busy.log";
  WriteFile(file, "start\r\n\r\n");
  {
    const int fd = ::open(file.c_str(), O_RDONLY);
    const bool leases = ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
    ::close(fd);
    if (!leases) GTEST_SKIP() << "this file system takes no leases, so no writer can be told";
  }
  std::vector<pid_t> busy;
  for (int i = 0; i < 2; ++i) {
    const pid_t spinner = ::fork();
    if (spinner == 0) {
      for (;;) {
        asm volatile("" ::: "memory");  // a loop the compiler keeps
      }
    }
    busy.push_back(spinner);
  }
  std::atomic<bool> stop = false;
  std::atomic<bool> quiet = false;  // every fourth run finds no writer
  int written = 0;
  std::thread writer([&] {
    while (!stop) {
      if (quiet) {
        const timespec moment{0, 1000000};
        ::nanosleep(&moment, nullptr);
        continue;
      }
      std::string line = "w";
      line.append(std::to_string(written + 1)).append("\r\n\r\n");
      const int out = ::open(file.c_str(), O_WRONLY | O_APPEND);
      if (out < 0) continue;  // between two names: tried again
      const bool whole =
          ::write(out, line.data(), line.size()) == static_cast<ssize_t>(line.size());
      ::close(out);
      if (!whole) continue;
      if (++written % 32 == 0) {
        const timespec pause{0, 10000000};
        ::nanosleep(&pause, nullptr);
      }
    }
  });
  int rewritten = 0, refused = 0;
  for (int run = 0; run < 400; ++run) {
    quiet = run % 4 == 3;
    const CliRun result = test::RunProgram({"-q", "-m", "1", "--in-place", file.string()}, "");
    if (result.status == 0) {
      ++rewritten;
    } else if (result.err.find("another program") != std::string::npos ||
               result.err.find("changed while") != std::string::npos) {
      ++refused;
    } else {
      ADD_FAILURE() << "run " << run << ": " << result.err;
      break;
    }
  }
  stop = true;
  writer.join();
  for (const pid_t spinner : busy) {
    ::kill(spinner, SIGKILL);
    ::waitpid(spinner, nullptr, 0);
  }
  // Every count the file (and any file kept beside it) holds, each line "w<count>".
  std::vector<bool> seen(static_cast<std::size_t>(written) + 1, false);
  for (const std::string& name : Names(dir.path())) {
    const std::string text = ReadFile(dir / name);
    for (std::size_t at = text.find('w'); at != std::string::npos; at = text.find('w', at + 1)) {
      const std::size_t count = std::strtoul(text.c_str() + at + 1, nullptr, 10);
      if (count < seen.size()) seen[count] = true;
    }
  }
  std::vector<int> lost;
  for (int count = 1; count <= written; ++count) {
    if (!seen[static_cast<std::size_t>(count)]) lost.push_back(count);
  }
  std::cout << rewritten << " rewritten, " << refused << " left as they were or kept, " << written
            << " writes, " << Names(dir.path()).size() - 1 << " files kept\n";
  EXPECT_EQ(lost, std::vector<int>{}) << "writes lost, by their counts";
  EXPECT_GT(rewritten, 0) << "no run was let through: this test shows nothing";
}

// A NUL byte anywhere makes a file binary, not only in its first 64 KiB: --in-place and
// --skip-binary leave it out, and unwrap and join, which rewrite text, leave it as it was and
// say so (status 1) unless --include-binary; modes 1 to 3 keep their byte semantics.
TEST(Regression, ABinaryPartPastTheFirst64KiBMakesAFileBinary) {
  // A shell installer: a script, then its payload.
  std::string installer;
  while (installer.size() < 70000) installer += "echo installing\r\n\r\nexit 0 # a line\r\n";
  installer += std::string(
                   "\x7f"
                   "ELF\0\0\r\n\r\n",
                   10) +
               std::string(8192, '\0');
  struct Case {
    std::vector<std::string> options;
    bool inPlace;
    int status;
    const char* err;  // in standard error
    bool written;
  };
  const Case cases[] = {
      {{"-m", "unwrap", "--in-place"}, true, 0, "skipped, it holds NUL bytes", false},
      {{"-m", "3", "--in-place"}, true, 0, "skipped, it holds NUL bytes", false},
      {{"-m", "3", "--in-place", "--include-binary"}, true, 0, "", true},
      {{"-m", "unwrap"}, false, 1, "holds NUL bytes: it is binary, not text", false},
      {{"-m", "join"}, false, 1, "holds NUL bytes: it is binary, not text", false},
      {{"-m", "unwrap", "--include-binary"}, false, 0, "", true},
      {{"-m", "3", "--skip-binary"}, false, 0, "skipped, it holds NUL bytes", false},
      {{"-m", "3"}, false, 0, "", true},
  };
  for (const Case& c : cases) {
    TempDir dir, out;
    WriteFile(dir / "setup.sh", installer);
    std::vector<std::string> args = c.options;
    if (!c.inPlace) args.insert(args.end(), {"-o", out.path().string()});
    args.push_back((dir / "setup.sh").string());
    const CliRun run = RunWith(args);
    std::string what;
    for (const std::string& option : c.options) what.append(option).append(" ");
    EXPECT_EQ(run.status, c.status) << what << ": " << run.err;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << what << ": " << run.err;
    if (c.inPlace) {
      EXPECT_EQ(ReadFile(dir / "setup.sh") != installer, c.written) << what;
      EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"setup.sh"}) << what;
    } else {
      EXPECT_EQ(Names(out.path()).size(), c.written ? 1u : 0u) << what;
    }
  }
}

// Under --encoding auto a UTF-32 text (its mark starts as UTF-16's) is not taken for UTF-16:
// --skip-binary leaves it out, and a run refuses it.
TEST(Regression, AUtf32TextIsNeitherUtf16NorRewritten) {
  TempDir dir, out;
  WriteFile(dir / "wide.txt", std::string("\xff\xfe\0\0a\0\0\0\n\0\0\0\n\0\0\0b\0\0\0", 20));
  const std::vector<std::string> run = {
      "-m", "unwrap", "--encoding", "auto", "-o", out.path().string(), (dir / "wide.txt").string()};
  std::vector<std::string> skipping = run;
  skipping.insert(skipping.begin(), "--skip-binary");
  const CliRun skipped = RunWith(skipping);
  EXPECT_EQ(skipped.status, 0) << skipped.err;
  EXPECT_NE(skipped.err.find("skipped, it holds NUL bytes"), std::string::npos) << skipped.err;
  const CliRun refused = RunWith(run);
  EXPECT_EQ(refused.status, 1) << refused.err;
  EXPECT_NE(refused.err.find("UTF-32"), std::string::npos) << refused.err;
  EXPECT_TRUE(Names(out.path()).empty());
}

// An output folder inside a FOLDER that is read is not walked into, and that is said once:
// a second run would otherwise take the first run's outputs for inputs.
TEST(Regression, AnOutputFolderInsideTheInputIsNotRead) {
  for (const bool keepFolders : {false, true}) {
    TempDir d;
    fs::create_directories(d / "sub");
    WriteFile(d / "a.txt", "a\r\n\r\nb");
    WriteFile(d / "sub" / "c.txt", "c\r\n\r\nd");
    std::vector<std::string> args = {"-o", (d / "out").string(), d.path().string()};
    if (keepFolders) args.insert(args.begin(), "--keep-folders");
    fs::create_directories(d / "out");
    const CliRun first = RunWith(args);
    const CliRun second = RunWith(args);
    const std::string what = keepFolders ? "--keep-folders" : "into one folder";
    for (const CliRun* run : {&first, &second}) {
      EXPECT_EQ(run->status, 0) << what << ": " << run->err;
      const std::string note = "left out: it is the output folder (--output)";
      const std::size_t at = run->err.find(note);
      EXPECT_NE(at, std::string::npos) << what << ": " << run->err;
      EXPECT_EQ(run->err.find(note, at + 1), std::string::npos) << what << ": said twice";
    }
    EXPECT_FALSE(fs::exists(d / "out" / "out")) << what;
    EXPECT_EQ(ReadFile(keepFolders ? d / "out" / "sub" / "c.txt" : d / "out" / "c.txt"), "c\r\nd")
        << what;
  }
}

// Where outputs are written under names of their own (FUSE, no /proc), a SIGKILL leaves at
// most one such file per job: an output does not wait under its name for the rest of its
// batch. Killed once a run has put 50 outputs in place.
TEST(Regression, ASigkillLeavesAtMostOneNamedTemporaryFilePerJob) {
  TempDir in, out;
  for (int i = 0; i < 3000; ++i) WriteFile(in / Numbered("f", i), "a\r\n\r\nb\r\n");
  for (const char* jobs : {"1", "4"}) {
    fs::remove_all(out.path());
    fs::create_directories(out.path());
    const pid_t child = ::fork();
    if (child == 0) {
      ::setenv("KELVANE_NAMED_TEMPORARY_FILES", "1", 1);
      const int none = ::open("/dev/null", O_WRONLY);
      ::dup2(none, 1);
      ::dup2(none, 2);
      test::ExecProgram({"-q", "-j", jobs, "-o", out.path().string(), in.path().string()});
    }
    std::size_t placed = 0;
    while (placed < 50) {
      placed = 0;
      for (const auto& entry : fs::directory_iterator(out.path())) {
        placed += entry.path().filename().string()[0] != '.';
      }
      int status = 0;
      if (::waitpid(child, &status, WNOHANG) == child) {
        FAIL() << "the run ended before it was killed";
      }
      const timespec moment{0, 1000000};
      ::nanosleep(&moment, nullptr);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    int hidden = 0;
    for (const std::string& name : Names(out.path())) hidden += name[0] == '.';
    EXPECT_LE(hidden, std::stoi(jobs)) << "--jobs " << jobs << ": hidden files left";
  }
}

// A pipe given to --in-place is refused before anything is read from it: what its writer
// wrote is still there for its reader.
TEST(Regression, APipeGivenToInPlaceIsRefusedUnread) {
  TempDir dir;
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Held open both ways, with text waiting in it: a reader would take it.
  const int held = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::write(held, "a\r\n\r\nb", 6), 6);
  const CliRun run = RunProgramPrepared({"-m", "3", "--in-place", fifo.string()}, [] {
    ::alarm(10);  // a reading would wait for the end of a pipe that never ends
  });
  char left[16] = {};
  const ssize_t n = ::read(held, left, sizeof left);
  ::close(held);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("it is a pipe, not a file"), std::string::npos) << run.err;
  EXPECT_EQ(std::string(left, n > 0 ? static_cast<std::size_t>(n) : 0), "a\r\n\r\nb");
}

}  // namespace
}  // namespace kelvane
