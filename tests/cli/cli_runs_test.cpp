// The options beyond the window: each against what its definition says, and the defaults
// left as the window's.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli_support.h"
#include "support/literal_loop.h"
#include "support/test_support.h"

namespace kelvane {
namespace {

namespace fs = std::filesystem;
using test::CliRun;
using test::Names;
using test::ReadFile;
using test::RunProgram;
using test::RunProgramPrepared;
using test::RunWith;
using test::TempDir;
using test::WriteFile;

// Inputs larger than what the filter waits for at the start, and than what it keeps in
// memory: the part read before the first double break is given again, the rest streamed.
TEST(CliFilter, LargeInputsComeThroughAsAFileWouldInEveryMode) {
  TempDir dir;
  // The seed is fixed, so each run of the test works on the same text.
  std::mt19937 random(53);
  // The first 9 MiB hold single breaks only: each "\r\n" or "\r" is followed by a letter, so no
  // double break ends the filter's wait early.
  std::string text;
  while (text.size() < (std::size_t{9} << 20)) text += random() % 2 ? "ab\r\n" : "cd\r";
  // A quarter CR, a quarter LF and half letters: short runs of breaks in every mix, doubles among
  // them, now that the filter has much text behind it.
  for (int k = 0; k < 200000; ++k) text += "\r\naa"[random() % 4];
  WriteFile(dir / "in.txt", text);
  fs::create_directories(dir / "out");
  for (const RemovalMode mode : test::LoopModes()) {
    const std::string m = std::to_string(static_cast<int>(mode));
    // The reference result comes from a run in this process that reads the text as a file; the
    // filter below is the real program reading the same bytes from a pipe.
    ASSERT_EQ(RunWith({"--mode", m, "--output", (dir / "out").string(), (dir / "in.txt").string()})
                  .status,
              0);
    const CliRun filtered = RunProgram({"--mode", m, "-"}, text);
    EXPECT_EQ(filtered.status, 0) << filtered.err;
    // Compared inside EXPECT_TRUE so that a failure prints the mode and not two texts of some 9
    // MB.
    EXPECT_TRUE(filtered.out == ReadFile(dir / "out" / "in.txt")) << "mode " << m;
  }
}

// A filter that writes as it reads: in mode 1 the rewritten start of a stream comes out
// while its writer still holds the stream open.
TEST(CliFilter, WritesBeforeItsInputEnds) {
  // Each pipe has its read end at 0 and its write end at 1: the child reads in[0] and writes
  // out[1], the test keeps in[1] and out[0].
  int in[2], out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    // The child must drop its copy of in[1] above all: while it held a write end of its own input,
    // it would never see that input end.
    for (const int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
    test::ExecProgram({"--mode", "1", "-"});
  }
  ::close(in[0]);
  ::close(out[1]);
  // Each 8 bytes sent come back as 6, so 2 MiB in (262144 pieces) gives 1.5 MiB out, more than a
  // pipe holds by default on Linux.
  std::string sent, expected;
  while (sent.size() < (std::size_t{2} << 20)) {
    sent += "line\r\n\r\n";
    expected += "line\r\n";
  }
  // Carries one signal from the test to the writer thread: the output was seen, or the wait for it
  // is over.
  std::promise<void> seen;
  // Writing needs a thread of its own: once the child's output pipe is full the child stops
  // reading, and a test that was still writing would block for good.
  std::thread writer([&] {
    test::WriteAllTo(in[1], sent);
    // Held open until the output was seen, or long past when it should have been.
    (void)seen.get_future().wait_for(std::chrono::seconds(30));
    ::close(in[1]);
  });
  // Only waits for the first bytes and reads none. A child that holds everything back until its
  // input ends lets the 30 seconds run out, and poll gives 0.
  pollfd ready{out[0], POLLIN, 0};
  const int polled = ::poll(&ready, 1, 30000);
  // Set after a timeout too, and before the reading below: ReadAllFrom returns only at the end of
  // the output, which comes after the writer has closed the input.
  seen.set_value();
  const std::string got = test::ReadAllFrom(out[0]);
  writer.join();
  ::close(out[0]);
  // If waitpid fails, status stays 0 and would read as a clean exit.
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(polled, 1) << "no output while the input was still open";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(got == expected);
}

// Five entries go through three sets of options; the expected counts follow from the breaks in
// each text, and each total is the sum of its entries.
TEST(CliDryRun, TellsWhatEachFileWouldGetAndWritesNothing) {
  TempDir in, out, other;
  // A run of two breaks and a run of three. Mode 1 keeps one of each run, so 1 + 2 = 3 go; modes 2
  // and 3 take all 5.
  WriteFile(in / "a.txt", "one\r\n\r\ntwo\r\n\r\n\r\nthree");
  WriteFile(in / "b.txt", "no double\r\nbreak");
  // The length is given because the text holds NUL bytes: 2 for the mark and 6 units of 2 make 14.
  // The literal is split after \xfe, or the "a" would be read as one more hex digit.
  WriteFile(in / "u16.txt", std::string("\xff\xfe"
                                        "a\0\r\0\n\0\r\0\n\0b\0",
                                        14));
  WriteFile(in / "bin.dat", std::string("x\0y\r\n\r\nz", 8));
  WriteFile(other / "a.txt", "same name");
  const std::vector<std::string> files = {(in / "a.txt").string(), (in / "b.txt").string(),
                                          (in / "u16.txt").string(), (in / "bin.dat").string(),
                                          (other / "a.txt").string()};
  // Each expected line is a part to be found in the printed one, in the order of the files, with
  // the summary last.
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      // Read as bytes, the UTF-16 text has no CR LF, and its NUL bytes make it binary.
      {{"--mode", "1"},
       {": changes, 3 line breaks removed", ": unchanged, no double line break",
        ": unchanged, no double line break; starts with a UTF-16 byte-order mark (read as "
        "bytes; --encoding auto reads it as UTF-16); binary (holds NUL bytes)",
        ": changes, 1 line break removed; binary (holds NUL bytes)",
        ": unchanged, no double line break; writes the same output as entry 1",
        "5 files: 2 would change, 3 unchanged; 4 line breaks would be removed."}},
      {{"--mode", "3", "--encoding", "auto"},
       {": changes, 5 line breaks replaced", ": unchanged", ": changes, 2 line breaks replaced",
        ": changes, 2 line breaks replaced", ": unchanged",
        "5 files: 3 would change, 2 unchanged; 9 line breaks would be replaced."}},
      {{"--mode", "2", "--skip-binary"},
       {": changes, 5 line breaks removed", ": unchanged", ": skipped, binary",
        ": skipped, binary (holds NUL bytes)", ": unchanged",
        "5 files: 1 would change, 2 unchanged, 2 skipped; 5 line breaks would be removed."}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--dry-run", "--output", out.path().string()});
    args.insert(args.end(), files.begin(), files.end());
    const CliRun run = RunWith(args);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines;
    // Cuts the output at each newline; a last line without one would be left out and show up as a
    // wrong count.
    for (std::size_t at = 0, end; (end = run.out.find('\n', at)) != std::string::npos;
         at = end + 1) {
      lines.push_back(run.out.substr(at, end - at));
    }
    // Stops the test on a wrong count, since the loop below uses one index for both lists.
    ASSERT_EQ(lines.size(), c.lines.size()) << run.out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_NE(lines[i].find(c.lines[i]), std::string::npos) << lines[i];
      // The summary is the one line past the files; the others must start with the path as it was
      // given.
      if (i < files.size()) {
        EXPECT_EQ(lines[i].rfind(files[i], 0), 0u) << lines[i];
      }
    }
  }
  // Checked after the three runs: none of them put a file into the output folder, and the input
  // still has its breaks.
  EXPECT_TRUE(Names(out.path()).empty());
  EXPECT_EQ(ReadFile(in / "a.txt"), "one\r\n\r\ntwo\r\n\r\n\r\nthree");

  // A file that cannot be read fails as in a real run.
  const CliRun missing = RunWith({"--dry-run", (in / "missing.txt").string()});
  // The dry run does not soften a failure: status 1, as against 2 for options that are refused.
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "kelvane-cli: " + (in / "missing.txt").string() + ": File not found\n");
}

// Several switches in one run, then the version, options after files and refused values.
TEST(CliOptions, SkipBinaryKeepFoldersQuietAndTheVersion) {
  TempDir in, out;
  fs::create_directories(in / "sub" / "deep");
  WriteFile(in / "a.txt", "top\r\n\r\nfile");
  // Has the name of the file at the top, so without --keep-folders the two results would meet at
  // one output.
  WriteFile(in / "sub" / "deep" / "a.txt", "deep\r\n\r\nfile");
  // Seven bytes with a NUL and a double break: the run would change it if it did not skip it.
  WriteFile(in / "sub" / "data.bin", std::string("x\0\r\n\r\ny", 7));
  const CliRun run = RunWith({"--mode", "2", "--keep-folders", "--skip-binary", "--quiet",
                              "--output", out.path().string(), in.path().string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  // Quiet: the skipped file is told, the summary is not.
  EXPECT_EQ(run.err, "kelvane-cli: " + (in / "sub" / "data.bin").string() +
                         ": skipped, it holds NUL bytes (binary)\n");
  EXPECT_EQ(ReadFile(out / "a.txt"), "topfile");
  EXPECT_EQ(ReadFile(out / "sub" / "deep" / "a.txt"), "deepfile");
  EXPECT_FALSE(fs::exists(out / "sub" / "data.bin"));

  const CliRun version = RunWith({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("kelvane-cli ", 0), 0u);
  // Options may follow the files; a bad value is one message and status 2.
  WriteFile(in / "late.txt", "a\r\n\r\nb");
  // No --mode is given, so the default applies: one break of the two stays.
  EXPECT_EQ(RunWith({(in / "late.txt").string(), "--output", out.path().string(), "-q"}).status, 0);
  EXPECT_EQ(ReadFile(out / "late.txt"), "a\r\nb");
  // A value the option does not know, twice, and a word where a number is needed.
  for (const std::vector<std::string>& bad : {std::vector<std::string>{"--line-break", "cr"},
                                              std::vector<std::string>{"--encoding", "utf8"},
                                              std::vector<std::string>{"--jobs", "many"}}) {
    const CliRun refused = RunWith(bad);
    EXPECT_EQ(refused.status, 2) << bad[0];
    EXPECT_EQ(refused.err.rfind("kelvane-cli: ", 0), 0u) << refused.err;
  }
}

// Runs the same entries with one job and with four, and asks for the same status, messages and
// files.
TEST(CliJobs, SeveralAtOnceTellAndWriteWhatOneAtATimeDoes) {
  TempDir in;
  std::mt19937 random(41);
  // Repeated names across folders, in-place entries, and files that cannot be read.
  for (int folder = 0; folder < 6; ++folder) {
    const fs::path path = in / std::string("f").append(std::to_string(folder));
    fs::create_directories(path);
    // Twelve files but five names: n0 to n4 are written again by later numbers, so each folder
    // ends with 5 files and the six hold 30 inputs for 5 outputs.
    for (int file = 0; file < 12; ++file) {
      std::string text;
      for (int k = 0; k < 200; ++k) text += "\r\naa"[random() % 4];
      WriteFile(path / std::string("n").append(std::to_string(file % 5)).append(".txt"), text);
    }
  }
  std::vector<CliRun> runs;
  std::vector<std::vector<std::string>> outputs;
  for (const std::string jobs : {"1", "4"}) {
    // A new folder for each run, so nothing of the first is left for the second. Its path differs
    // too: a message naming it would make the comparisons below fail.
    TempDir out;
    // The missing file makes both runs end with 1, and /dev/null adds no output to the five names.
    const CliRun run = RunWith({"--mode", "2", "--line-break", "any", "--jobs", jobs, "--output",
                                out.path().string(), in.path().string(),
                                (in / "missing.txt").string(), "/dev/null"});
    runs.push_back(run);
    std::vector<std::string> contents;
    for (const std::string& name : Names(out.path()))
      contents.push_back(name + "=" + ReadFile(out / name));
    outputs.push_back(contents);
  }
  EXPECT_EQ(runs[0].status, 1);
  EXPECT_EQ(runs[1].status, runs[0].status);
  EXPECT_EQ(runs[1].out, runs[0].out);
  EXPECT_EQ(runs[1].err, runs[0].err);
  // With thirty inputs for five names, equal contents mean that four jobs settle each clash of
  // names as one job does.
  EXPECT_EQ(outputs[1], outputs[0]);
  EXPECT_EQ(outputs[0].size(), 5u);  // the later entry of each name stays
}

}  // namespace
}  // namespace kelvane
