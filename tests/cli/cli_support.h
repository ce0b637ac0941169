#pragma once

// Running kelvane-cli in tests: in process over temporary streams, or as the real program
// with its standard input fed from a string.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli.h"
#include "support/test_support.h"

namespace kelvane::test {

struct CliRun {
  int status;
  std::string out;
  std::string err;
};

inline std::string Drain(std::FILE* file) {
  std::rewind(file);
  std::string text;
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, file)) text.append(buffer, n);
  std::fclose(file);
  return text;
}

inline CliRun RunWith(const std::vector<std::string>& args, bool terminal = false) {
  CliStreams streams{std::tmpfile(), std::tmpfile(), terminal};
  streams.inIsTerminal = true;  // a run in the test's process never reads its standard input
  const int status = RunCli(args, streams);
  CliRun run{status, Drain(streams.out), ""};
  run.err = Drain(streams.err);
  return run;
}

inline std::string ReadAllFrom(int fd) {
  std::string text;
  char buffer[65536];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

// In a forked child: becomes the real program (or the copy at program) with args (127 when
// it cannot).
[[noreturn]] inline void ExecProgram(const std::vector<std::string>& args,
                                     const char* program = KELVANE_CLI_PROGRAM) {
  std::vector<char*> argv{const_cast<char*>(program)};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  ::execv(program, argv.data());
  std::_Exit(127);
}

// A copy of the program that another user can run: the build tree may be in a folder only
// its owner may enter (a clone under /root). The copy is in the system's temporary folder
// and kept for the test program's length; empty where that user cannot reach it either
// (a test then skips, saying so with WhyUserCannotRun).
inline std::string ProgramForUser(unsigned user) {
  static const TempDir folder;
  static const std::string copy = [] {
    const std::filesystem::path program = folder / "kelvane-cli";
    std::filesystem::copy_file(KELVANE_CLI_PROGRAM, program);
    std::filesystem::permissions(folder.path(), std::filesystem::perms(0755));
    std::filesystem::permissions(program, std::filesystem::perms(0755));
    return program.string();
  }();
  return ReachableBy(user, copy, X_OK) ? copy : std::string();
}

inline std::string WhyUserCannotRun() {
  return "another user cannot reach the system's temporary folder (" +
         std::filesystem::temp_directory_path().string() + ") to run the program";
}

// The real program, after prepare() ran in its process: prepare may put other files on its
// standard streams, close them, or set limits. Standard input is the null device and
// standard output and error are read back, unless prepare changes them. started() runs in
// this process once the program is.
inline CliRun RunProgramPrepared(
    const std::vector<std::string>& args, const std::function<void()>& prepare,
    const std::function<void()>& started = [] {}, const std::string& program = {}) {
  int out[2], err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) return {-1, "", "pipe"};
  const pid_t child = ::fork();
  if (child == 0) {
    const int none = ::open("/dev/null", O_RDONLY);
    ::dup2(none, 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    for (const int fd : {none, out[0], out[1], err[0], err[1]}) ::close(fd);
    prepare();
    ExecProgram(args, program.empty() ? KELVANE_CLI_PROGRAM : program.c_str());
  }
  ::close(out[1]);
  ::close(err[1]);
  started();
  std::string errText;
  std::thread errReader([&] { errText = ReadAllFrom(err[0]); });
  CliRun run{0, ReadAllFrom(out[0]), ""};
  errReader.join();
  ::close(out[0]);
  ::close(err[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.err = errText;
  return run;
}

// The real program, its standard input a pipe that carries input.
inline CliRun RunProgram(const std::vector<std::string>& args, const std::string& input) {
  int in[2];
  if (::pipe(in) != 0) return {-1, "", "pipe"};
  std::thread feeder;
  const CliRun run = RunProgramPrepared(
      args,
      [&] {
        ::dup2(in[0], 0);
        ::close(in[0]);
        ::close(in[1]);
      },
      [&] {
        ::close(in[0]);
        feeder = std::thread([&] {
          WriteAllTo(in[1], input);
          ::close(in[1]);
        });
      });
  feeder.join();
  return run;
}

}  // namespace kelvane::test
