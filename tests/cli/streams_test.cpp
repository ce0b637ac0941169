// kelvane-cli's standard streams and the system's limits, on the real program: what a closed
// or failing stream, a reader that goes away and a file size limit do to a run.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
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
using test::TempDir;
using test::WriteFile;

// Puts the file at path on the descriptor fd of the program (flags as for open).
std::function<void()> OnStream(int fd, const std::string& path, int flags) {
  // Captures by value, so the closure owns its copy of the path and can run after the caller's
  // strings are gone.
  return [=] {
    const int file = ::open(path.c_str(), flags, 0644);
    ::dup2(file, fd);
    ::close(file);
  };
}

std::function<void()> Closed(int fd) {
  return [=] { ::close(fd); };
}

TEST(CliStreams, AClosedOrFailingStreamTheRunNeedsIsAnError) {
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
  // A needed stream that is closed from the start gives status 2; one that is open but fails when
  // written gives status 1.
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
      {"a run whose last word cannot be written",
       {"--output", out.path().string(), file},
       OnStream(1, "/dev/full", O_WRONLY),
       1,
       "cannot write standard output: No space left on device"},
  };
  for (const Case& c : cases) {
    // The file goes on standard input first and the case's own change follows, so each case
    // disturbs just the stream it names.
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

TEST(CliStreams, RefusesToReadItsOwnOutput) {
  // `kelvane-cli - < f >> f` would read what it writes, without end.
  TempDir dir;
  WriteFile(dir / "f.txt", "a\r\n\r\nb");
  const std::string file = (dir / "f.txt").string();
  const CliRun run = RunProgramPrepared({"--mode", "3", "-"}, [&] {
    OnStream(0, file, O_RDONLY)();
    // Opened as the shell's >> does, without truncating: the text is still there at the start, and
    // the last check would show anything appended.
    OnStream(1, file, O_WRONLY | O_APPEND)();
  });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "kelvane-cli: -: input file is output file\n");
  EXPECT_EQ(ReadFile(dir / "f.txt"), "a\r\n\r\nb");
}

TEST(CliStreams, AFilterWhoseReaderWentAwayEndsQuietly) {
  // `kelvane-cli - < big | head -c 1`: the reader is gone before most of the text is written.
  TempDir dir;
  // 4 MiB, 18 bytes at a time: far more than a pipe holds by default, so the writer cannot finish
  // into the pipe's buffer alone.
  std::string text;
  while (text.size() < (std::size_t{4} << 20)) text += "a line of text\r\n\r\n";
  WriteFile(dir / "big.txt", text);
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  const CliRun run = RunProgramPrepared(
      {"--mode", "1", "-"},
      [&] {
        // The write end stays open as descriptor 1 only. The inherited read end must be closed
        // here as well, because a pipe with any read end open would make the writer wait once it
        // is full, not fail.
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

TEST(CliStreams, AWritePastTheFileSizeLimitFailsForThatFileAlone) {
  TempDir in, out;
  // 2500 repeats of 8 bytes make 20000. The letters alone are 10000 bytes, so the output passes
  // the 4096 byte limit however many line breaks are removed.
  std::string big;
  while (big.size() < 20000) big += "text\r\n\r\n";
  WriteFile(in / "big.txt", big);
  WriteFile(in / "small.txt", "a\r\n\r\nb");
  const CliRun run = RunProgramPrepared(
      {"--output", out.path().string(), (in / "big.txt").string(), (in / "small.txt").string()},
      [] {
        // A write past this limit raises SIGXFSZ, which ends a process by default, so the error
        // text and the finished second file show that the run outlives the signal.
        const struct rlimit limit { 4096, 4096 };
        ::setrlimit(RLIMIT_FSIZE, &limit);
      });
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
  // The failed entry must leave nothing in the output folder, neither a shortened big.txt nor a
  // leftover under another name.
  EXPECT_EQ(Names(out.path()), std::vector<std::string>{"small.txt"});
  EXPECT_EQ(ReadFile(out / "small.txt"), "a\r\nb");
}

}  // namespace
}  // namespace kelvane
