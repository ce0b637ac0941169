/*
 * Runs the command line program on small texts in temporary folders and compares its status, both
 * its output streams and the files it leaves with what is expected. Some runs call the program's
 * code in this process, where standard input is said to be a terminal; those that need a real
 * standard input, working folder or terminal start the built program. Status 0 is a good run, 1 a
 * run in which some file failed, and 2 a refusal to start; --check gives 1 and 2 meanings of its
 * own. Most tests are tables of arguments and results, and where cases share an output folder
 * their order matters.
 */
#include "cli/cli.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli_support.h"
#include "cli/option_table.h"
#include "support/document_cases.h"
#include "support/literal_loop.h"
#include "support/test_support.h"

namespace kelvane {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

using test::CliRun;
using test::ExecProgram;
using test::RunWith;

// Each case must end with status 2 and exactly one expected text on standard error, which also
// fixes which complaint is told when several would fit.
TEST(Cli, RefusesToStartWithoutFilesOrFolder) {
  TempDir dir;
  WriteFile(dir / "a.txt", "x");
  std::filesystem::create_directories(dir / "empty");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Taken from the program itself, so the cases ask for the same usage text that --help prints,
  // only on the other stream and with status 2.
  const std::string usage = RunWith({"--help"}).out;
  // A file given as the output folder is told as a folder that does not exist. The name of 300
  // letters is over the 255 bytes that common Linux file systems take for one name.
  const Case cases[] = {
      // No FILE with standard input on a terminal: nothing to filter, so the usage.
      {{"--output", (dir / "missing").string()}, usage},
      {{}, usage},
      // The empty list is told first, even when the folder is missing too.
      {{"--output", (dir / "missing").string(), (dir / "empty").string()},
       "kelvane-cli: no files to work on: the folders and the list given hold none\n"},
      {{"--output", (dir / "missing").string(), (dir / "a.txt").string()},
       "kelvane-cli: " + (dir / "missing").string() + ": the output folder does not exist\n"},
      {{"--output", (dir / "a.txt").string(), (dir / "a.txt").string()},
       "kelvane-cli: " + (dir / "a.txt").string() + ": the output folder does not exist\n"},
      {{(dir / "a.txt").string()},
       "kelvane-cli: no output folder: give --output DIR, the folder to write the results "
       "into, or --in-place\nTry 'kelvane-cli --help'.\n"},
      // Every word --mode takes is named; an empty name is no name.
      {{"-m", std::to_string(ModeNumber(test::NoMode())), "-o", dir.path().string(),
        (dir / "a.txt").string()},
       "kelvane-cli: --mode must be one of " + test::ModeChoices() +
           "\nTry 'kelvane-cli --help'.\n"},
      {{"-o", "", (dir / "a.txt").string()},
       "kelvane-cli: --output needs a folder: '' names none\nTry 'kelvane-cli --help'.\n"},
      {{"--files-from", "", "-o", dir.path().string()},
       "kelvane-cli: --files-from needs a LIST: '' names no file (- is standard input)\nTry "
       "'kelvane-cli --help'.\n"},
      // A folder path longer than the system takes is not said to be missing.
      {{"--output", (dir / std::string(300, 'd')).string(), (dir / "a.txt").string()},
       "kelvane-cli: " + (dir / std::string(300, 'd')).string() +
           ": the output folder's path is too long\n"},
  };
  for (const Case& c : cases) {
    const CliRun run = RunWith(c.args);
    EXPECT_EQ(run.status, 2);
    // The whole text is compared, so a second message after the right one fails the case as well.
    EXPECT_EQ(run.err, c.err);
  }
}

// As the filters do: with no FILE, standard input is read when it is not a terminal; on a
// terminal the usage is shown instead of waiting for a text nobody meant to type.
TEST(Cli, WithoutAFileFiltersStandardInputUnlessItIsATerminal) {
  // Each CR LF becomes one space: the single break gives one, the double break two.
  const CliRun piped = test::RunProgram({"--mode", "3"}, "a\r\nb\r\n\r\nc");
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, "a b  c");
  // The function runs in the forked child before the program replaces it, so the terminal is put
  // on the child's standard input and the test's own stays as it is.
  const CliRun terminal = test::RunProgramPrepared({"--mode", "3"}, [] {
    // O_NOCTTY keeps the new terminal from becoming the child's controlling one. The master is
    // left open: it survives the exec, and closing it would hang up the terminal.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    // 126 marks a failed setup, apart from the 2 expected below and from the 127 of a program that
    // could not be started.
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) std::_Exit(126);
    const int tty = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    if (tty < 0) std::_Exit(126);
    ::dup2(tty, 0);
  });
  EXPECT_EQ(terminal.status, 2);
  // The usage goes to standard error here, so a script that takes the standard output gets
  // nothing.
  EXPECT_EQ(terminal.err.rfind("Usage: kelvane-cli", 0), 0u) << terminal.err;
  EXPECT_EQ(terminal.out, "");
}

// Each short option does what its long form does.
TEST(Cli, ShortOptionsAreTheLongOnes) {
  // The two forms write to folders of their own, so that their files can be compared after each
  // case.
  TempDir in, shortOut, longOut;
  WriteFile(in / "a.txt", "one\r\n\r\ntwo\r\nthree");
  WriteFile(in / "b.txt", "x\r\n\r\ny");
  struct Case {
    std::vector<std::string> shortForm, longForm;
  };
  // The dry run case names one folder in both forms, as its path must not make the messages differ
  // and nothing is written there.
  const Case cases[] = {
      {{"-m", "2", "-o", shortOut.path().string()},
       {"--mode", "2", "--output", longOut.path().string()}},
      {{"-m", "3", "-j", "2", "-q", "-o", shortOut.path().string()},
       {"--mode", "3", "--jobs", "2", "--quiet", "--output", longOut.path().string()}},
      {{"-n", "-o", shortOut.path().string()}, {"--dry-run", "--output", shortOut.path().string()}},
      {{"-v", "-n", (in / "missing.txt").string()},
       {"--verbose", "--dry-run", (in / "missing.txt").string()}},
      {{"-V"}, {"--version"}},
      {{"-h"}, {"--help"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> shortArgs = c.shortForm, longArgs = c.longForm;
    // The cases of one word, -V and -h, run without files; the others get both inputs in the same
    // order.
    if (c.shortForm.size() > 1) {
      for (const char* name : {"a.txt", "b.txt"}) {
        shortArgs.push_back((in / name).string());
        longArgs.push_back((in / name).string());
      }
    }
    const CliRun shortRun = test::RunProgram(shortArgs, "");
    const CliRun longRun = test::RunProgram(longArgs, "");
    EXPECT_EQ(shortRun.status, longRun.status) << c.shortForm[0];
    EXPECT_EQ(shortRun.out, longRun.out) << c.shortForm[0];
    EXPECT_EQ(shortRun.err, longRun.err) << c.shortForm[0];
    // Cases that write nothing compare the files left by the cases before them, which are equal
    // already. The test for existence lets a case pass that wrote to neither folder.
    for (const char* name : {"a.txt", "b.txt"}) {
      if (std::filesystem::exists(longOut / name)) {
        EXPECT_EQ(ReadFile(shortOut / name), ReadFile(longOut / name)) << c.shortForm[0];
      }
    }
  }
  // Two breaks give two spaces and one break gives one.
  EXPECT_EQ(ReadFile(shortOut / "a.txt"), "one  two three");  // the last case, mode 3
}

// --files-from: the names of a list, from a file or standard input, one a line or each ended
// by a NUL (-0), taken after the arguments; a name is taken whole, spaces and (with -0)
// newlines too; a listed "-" is the file of that name.
TEST(Cli, FilesFromTakesEveryListedNameWhole) {
  using namespace std::string_literals;
  // Names that a careless reader of lists would split or misread: one with a space, one with a
  // newline, and one that elsewhere means standard input.
  TempDir in, out;
  const std::vector<std::string> names = {"plain.txt", "a b.txt", "new\nline.txt", "-"};
  // Each text begins with its file's own name, so an output tells which input it came from: mode 2
  // makes "a b.txtend" of the second.
  for (const std::string& name : names) WriteFile(in / name, name + "\r\n\r\nend");
  const std::string list = (in / "list").string();
  struct Case {
    std::vector<std::string> args;
    std::string list;  // on standard input, or in the file list
    std::vector<std::string> written;
  };
  // The first list ends in an empty line, which counts as no name. In the second the last name has
  // no NUL after it and is still taken. The s suffix keeps the NUL bytes, at which a plain literal
  // turned into a string would end.
  const Case cases[] = {
      {{"--files-from", "-"}, "plain.txt\na b.txt\n\n", {"plain.txt", "a b.txt"}},
      {{"--files-from", list, "-0"},
       "a b.txt\0new\nline.txt\0-"s,
       {"a b.txt", "new\nline.txt", "-"}},
      {{"-0", "--files-from", "-", "plain.txt"}, "-\0"s, {"plain.txt", "-"}},
  };
  for (const Case& c : cases) {
    // Emptied for each case, since the count below would take in the files of the one before.
    std::filesystem::remove_all(out.path());
    std::filesystem::create_directories(out.path());
    WriteFile(in / "list", c.list);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--mode", "2", "--output", out.path().string()});
    // The child moves into the input folder because the listed names are relative; the list's own
    // path is made from the folder's path.
    const CliRun run = test::RunProgramPrepared(args, [&] {
      if (::chdir(in.path().c_str()) != 0) std::_Exit(126);
      // The list is opened in the child for each case and so is read from its start. The case that
      // names the list by its path gets it on standard input too and has no need of it.
      const int fd = ::open(list.c_str(), O_RDONLY);
      ::dup2(fd, 0);
    });
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    // The count and the search together prove the set: names in one folder are distinct, so as
    // many as expected, each of them expected, leaves none missing.
    std::size_t found = 0;
    for (const auto& entry : std::filesystem::directory_iterator(out.path())) {
      ++found;
      const std::string name = entry.path().filename().string();
      EXPECT_NE(std::find(c.written.begin(), c.written.end(), name), c.written.end()) << name;
      // For the file "-" this shows that the file was read: its text gives "-end", while standard
      // input held the list.
      EXPECT_EQ(ReadFile(entry.path()), name + "end");
    }
    EXPECT_EQ(found, c.written.size()) << c.list;
  }

  // The arguments come first, then the list, in its order: the dry run tells them so.
  WriteFile(in / "list", (in / "a b.txt").string() + "\n" + (in / "missing").string() + "\n");
  // The dry run prints its entries in the order of the work, which makes that order visible:
  // plain.txt is the argument and stands before both listed names.
  const CliRun order =
      test::RunProgram({"-n", "--files-from", list, (in / "plain.txt").string()}, "");
  EXPECT_EQ(order.status, 1);
  // Cut before the summary. Were there no "3 files" in the output, the whole of it would be
  // compared and the test would fail.
  EXPECT_EQ(order.out.substr(0, order.out.find("3 files")),
            (in / "plain.txt").string() + ": changes, 1 line break removed\n" +
                (in / "a b.txt").string() + ": changes, 1 line break removed\n" +
                (in / "missing").string() + ": not read\n");
  EXPECT_EQ(order.err, "kelvane-cli: " + (in / "missing").string() + ": File not found\n");

  struct Refusal {
    std::vector<std::string> args;
    std::string err;
  };
  // A list that cannot be opened, --null with no list to apply to, standard input asked for twice,
  // and a device. Each is refused before any file is worked on, with status 2 and not the 1 of a
  // failed file.
  const Refusal refusals[] = {
      {{"--files-from", (in / "nothing").string(), "-o", out.path().string()},
       "kelvane-cli: " + (in / "nothing").string() + ": Cannot open: No such file or directory\n"},
      {{"-0", "-o", out.path().string(), (in / "plain.txt").string()},
       "kelvane-cli: --null says how --files-from's list ends its names, so it needs "
       "--files-from\nTry 'kelvane-cli --help'.\n"},
      {{"--files-from", "-", "-"},
       "kelvane-cli: standard input (-) can be read only once\nTry 'kelvane-cli --help'.\n"},
      // What can be no list of names: nothing is run (and /dev/zero would never end).
      {{"--files-from", "/dev/zero", "-o", out.path().string()},
       "kelvane-cli: /dev/zero: Cannot read the list: it is a device, not a file or a pipe\n"},
  };
  for (const Refusal& r : refusals) {
    const CliRun run = test::RunProgram(r.args, "");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, r.err);
  }
  struct BadList {
    std::vector<std::string> options;
    std::string list;
    std::string err;
  };
  // 5000 bytes are more than the 4096 that Linux takes for a path. The NUL bytes in the first list
  // are part of its second name, as newlines end the names there. With -0 an empty name is
  // refused, although an empty last line in a list of lines is passed over.
  const BadList badLists[] = {
      {{}, "plain.txt\n" + std::string(5000, '\0'), "name 2 is longer than any path"},
      {{"-0"}, std::string(5000, 'x'), "name 1 is longer than any path"},
      {{"-0"}, "plain.txt\0\0a b.txt\0"s, "name 2 is empty (two NUL bytes in a row)"},
  };
  for (const BadList& bad : badLists) {
    std::filesystem::remove_all(out.path());
    std::filesystem::create_directories(out.path());
    std::vector<std::string> args = bad.options;
    args.insert(args.end(), {"--files-from", "-", "-o", out.path().string()});
    // The list itself comes through the pipe here, so a bad name is met while standard input is
    // being read.
    const CliRun fed = test::RunProgram(args, bad.list);
    EXPECT_EQ(fed.status, 2) << fed.err;
    EXPECT_NE(fed.err.find(bad.err), std::string::npos) << fed.err;
    // One bad name stops the whole run, the good name before it included.
    EXPECT_NE(fed.err.find("Nothing was run."), std::string::npos) << fed.err;
    EXPECT_TRUE(test::Names(out.path()).empty());
  }
}

// --in-place: each output replaces its own input, a file given or found in a folder,
// whatever folder it is in; nothing else is written.
TEST(Cli, InPlaceWritesEachResultOverItsOwnFile) {
  TempDir in, other;
  std::filesystem::create_directories(in / "sub");
  // Both files called a.txt are to keep their own results, which a single output folder could not
  // give.
  WriteFile(in / "a.txt", "a\r\n\r\nb");
  WriteFile(in / "sub" / "a.txt", "c\r\n\r\nd");
  WriteFile(other / "b.txt", "e\r\nf");
  // A second name of a.txt, which keeps the old text: the run says so, and it is no failure.
  std::filesystem::create_hard_link(in / "a.txt", other / "a-link.txt");
  // The inode changes when a new file takes the name, and the time changes when the old one is
  // written into, so an equal pair means neither was done.
  const auto identity = [](const std::filesystem::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return std::pair{st.st_ino, st.st_mtim.tv_nsec};
  };
  // Must be taken before the run; it is compared after it.
  const auto unchangedBefore = identity(other / "b.txt");
  const CliRun run = test::RunProgram(
      {"-m", "2", "--in-place", in.path().string(), (other / "b.txt").string()}, "");
  EXPECT_EQ(run.status, 0) << run.err;
  // Mode 2 takes both breaks away. The second name still shows the old text below, so the result
  // was put in place as a new file and not written into the old one.
  EXPECT_EQ(ReadFile(in / "a.txt"), "ab");
  EXPECT_EQ(ReadFile(in / "sub" / "a.txt"), "cd");
  EXPECT_EQ(ReadFile(other / "a-link.txt"), "a\r\n\r\nb");
  EXPECT_NE(run.err.find("kelvane-cli: " + (in / "a.txt").string() +
                         ": it had 1 other name (hard links), which keep its old text"),
            std::string::npos)
      << run.err;
  // The three are the two files called a.txt, both written, and b.txt, which has no double break.
  EXPECT_NE(run.err.find("3 files: 2 written, 1 unchanged, 0 skipped, 0 failed"), std::string::npos)
      << run.err;
  // No double break: the file is left as it is, not written again.
  EXPECT_EQ(ReadFile(other / "b.txt"), "e\r\nf");
  EXPECT_EQ(identity(other / "b.txt"), unchangedBefore);
  // The exact lists of names show that no helper file of the writing is left beside the results.
  EXPECT_EQ(test::Names(in.path()), (std::vector<std::string>{"a.txt", "sub"}));
  EXPECT_EQ(test::Names(other.path()), (std::vector<std::string>{"a-link.txt", "b.txt"}));

  struct Refusal {
    std::vector<std::string> args;
    std::string err;
  };
  // In place cannot go with an output folder or with the option that lays out folders below one,
  // and it needs files that have a place.
  const Refusal refusals[] = {
      {{"--in-place", "--output", other.path().string(), (other / "b.txt").string()},
       "cannot be given with it"},
      {{"--in-place", "--keep-folders", (other / "b.txt").string()}, "cannot be given with it"},
      // Standard input has no place to be rewritten in: not the filter under another name.
      {{"--in-place", "-"}, "standard input (-) cannot be one"},
      {{"--in-place"}, "give FILE or FOLDER"},
  };
  for (const Refusal& r : refusals) {
    // A text is offered on standard input so that a run which filtered it after all would give
    // itself away on standard output.
    const CliRun refused = test::RunProgram(r.args, "a\r\n\r\nb");
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find(r.err), std::string::npos) << refused.err;
  }
}

// In place, a file holding NUL bytes (a database) is left as it is unless asked for, and the
// folders of version control are not walked: rewriting either would destroy it.
TEST(Cli, InPlaceLeavesBinaryFilesAndVersionControlAlone) {
  using namespace std::string_literals;
  TempDir in;
  // The same text in four folders: only the one in "sub" may change, so the folder's name alone
  // makes the difference.
  for (const char* folder : {".git", ".hg", ".svn", "sub"}) {
    std::filesystem::create_directories(in / folder);
    WriteFile(in / folder / "index", "a\r\n\r\nb");
  }
  WriteFile(in / "notes.txt", "a\r\n\r\nb");
  // The NUL bytes make it binary and the double break gives mode 2 something to remove, so an
  // unchanged file means it was skipped. The s suffix keeps the bytes after the first NUL.
  const std::string database = "SQLite\0\0\r\n\r\n\x01\x02"s;
  WriteFile(in / "app.db", database);
  // The dry run has to leave out the same folders, or it would announce changes that the real run
  // does not make.
  const CliRun dry = test::RunProgram({"-m", "2", "-n", "--in-place", in.path().string()}, "");
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(dry.out.find(".git"), std::string::npos) << dry.out;
  const CliRun run = test::RunProgram({"-m", "2", "--in-place", in.path().string()}, "");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(in / "notes.txt"), "ab");
  EXPECT_EQ(ReadFile(in / "sub" / "index"), "ab");
  for (const char* folder : {".git", ".hg", ".svn"}) {
    EXPECT_EQ(ReadFile(in / folder / "index"), "a\r\n\r\nb") << folder;
  }
  EXPECT_EQ(ReadFile(in / "app.db"), database);
  // Leaving the file alone is told on standard error, and still the status is 0: a skipped file is
  // no failure.
  EXPECT_NE(run.err.find((in / "app.db").string() + ": skipped, it holds NUL bytes (binary)"),
            std::string::npos)
      << run.err;
  // Named outright and with --include-binary, the file is rewritten: the four bytes of the double
  // break go, and the NUL bytes stay.
  const CliRun asked =
      test::RunProgram({"-m", "2", "--in-place", "--include-binary", (in / "app.db").string()}, "");
  EXPECT_EQ(asked.status, 0) << asked.err;
  EXPECT_EQ(ReadFile(in / "app.db"), "SQLite\0\0\x01\x02"s);
  // Without --in-place the option is refused.
  const CliRun wrong = test::RunProgram({"--include-binary", "-o", in.path().string(), "x"}, "");
  EXPECT_EQ(wrong.status, 2);
}

// Unwrap and join give their bytes from a file, from a pipe and in place alike; an empty
// file gives an empty output; their options go with their mode only.
// The blocks of documents, each kind by its file's name, or for a pipe by --kind.
TEST(Cli, UnwrapReadsDocumentsFromAFileAPipeAndInPlace) {
  TempDir in, out;
  // Every document is tried in three ways that must agree on one expected text.
  for (const test::DocumentCase& c : test::DocumentCases()) {
    // Written under its own name, since the ending is what tells the kind of document when a file
    // is given.
    WriteFile(in / c.name, c.in);
    const CliRun file =
        test::RunProgram({"-m", "unwrap", "-o", out.path().string(), (in / c.name).string()}, "");
    EXPECT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(ReadFile(out / c.name), c.out) << c.what;
    const std::string name = c.name;
    // A pipe has no name, so the kind is told by hand for Markdown and subtitles; the rest is left
    // to be found out from the text.
    const std::string kind = name.ends_with(".md")    ? "markdown"
                             : name.ends_with(".srt") ? "subtitles"
                                                      : "auto";
    const CliRun piped = test::RunProgram({"-m", "unwrap", "--kind", kind, "-"}, c.in);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, c.out) << c.what << ", piped";
    // Comes last because it replaces the input that the first run read.
    const CliRun rewritten =
        test::RunProgram({"-m", "unwrap", "--in-place", (in / c.name).string()}, "");
    EXPECT_EQ(rewritten.status, 0) << rewritten.err;
    EXPECT_EQ(ReadFile(in / c.name), c.out) << c.what << ", in place";
  }
}

// --check names the files a run would change, and only those, and says so in its status.
TEST(Cli, CheckNamesTheFilesThatWouldChange) {
  TempDir in;
  WriteFile(in / "wrapped.txt", "one\ntwo\n");
  WriteFile(in / "flat.txt", "one two\n");
  // The full paths are needed twice, as arguments and in the expected output, which repeats them
  // as given.
  const std::string wrapped = (in / "wrapped.txt").string();
  const std::string flat = (in / "flat.txt").string();
  struct Case {
    std::vector<std::string> files;
    int status;
    std::string out;
  };
  // Here 1 means that some file would change and 2 that one could not be read, unlike a dry run,
  // which ends with 1 for a missing file.
  const Case cases[] = {
      {{wrapped, flat}, 1, wrapped + "\n"},
      {{flat}, 0, ""},
      {{(in / "missing.txt").string()}, 2, (in / "missing.txt").string() + ": not read\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-m", "unwrap", "--check"};
    // The files follow the options in the order of the case, and only the wrapped one may be
    // printed.
    args.insert(args.end(), c.files.begin(), c.files.end());
    const CliRun run = test::RunProgram(args, "");
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, c.out);
  }
  EXPECT_EQ(ReadFile(in / "wrapped.txt"), "one\ntwo\n");  // nothing written
}

// One text under four sets of options, each from a file, from a pipe and in place; then UTF-16, an
// empty file, the counts of the dry run and the refusals.
TEST(Cli, UnwrapAndJoinGiveTheirBytesFromAFileAPipeAndInPlace) {
  TempDir in, out;
  // Holds each thing the modes differ on: a plain wrapped line, a word cut at a hyphen, an empty
  // line, a wrapped list item and the start of a second one.
  const std::string text = "Pasted from\na PDF, kilo-\nmetres\n\n- Walk the\ndog\n- Feed\n";
  struct Case {
    std::vector<std::string> options;
    std::string result;
  };
  // Unwrap keeps the hyphen of "kilo-metres" because "kilometres" stands nowhere else in the text;
  // --hyphens join drops it regardless, and --no-structure lets "- Feed" run on. Join puts its
  // separator between lines, none for the empty one, and keeps the last break. The program, not
  // the compiler, turns \x2C\t into a comma and a tab.
  const Case cases[] = {
      {{"-m", "unwrap"}, "Pasted from a PDF, kilo-metres\n\n- Walk the dog\n- Feed\n"},
      {{"-m", "4", "--hyphens", "join", "--no-structure"},
       "Pasted from a PDF, kilometres\n\n- Walk the dog - Feed\n"},
      {{"-m", "join"}, "Pasted from a PDF, kilo- metres - Walk the dog - Feed\n"},
      {{"-m", "5", "--join-with", "\\x2C\\t"},
       "Pasted from,\ta PDF, kilo-,\tmetres,\t- Walk the,\tdog,\t- Feed\n"},
  };
  for (const Case& c : cases) {
    // Written again for each case, as the case before ended by replacing it in place.
    WriteFile(in / "a.txt", text);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-o", out.path().string(), (in / "a.txt").string()});
    const CliRun file = test::RunProgram(args, "");
    EXPECT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(ReadFile(out / "a.txt"), c.result) << c.options[1];
    std::vector<std::string> filter = c.options;
    filter.push_back("-");
    // The filter works from the text in memory and is compared with the same result as the file.
    const CliRun piped = test::RunProgram(filter, text);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, c.result) << c.options[1];
    std::vector<std::string> inPlace = c.options;
    // Done after the run to the output folder, which needs the input as it was.
    inPlace.insert(inPlace.end(), {"--in-place", (in / "a.txt").string()});
    const CliRun rewritten = test::RunProgram(inPlace, "");
    EXPECT_EQ(rewritten.status, 0) << rewritten.err;
    EXPECT_EQ(ReadFile(in / "a.txt"), c.result) << c.options[1];
  }
  // With --encoding auto, a UTF-16 text is unwrapped by its characters and stays UTF-16.
  const std::string utf16 =
      test::EncodeUnits(u"\ufeff\u4e2d\n\u6587 kilo-\nmetres kilometres\n", true);
  // The two Chinese characters join without a space, and the hyphen goes because "kilometres" also
  // stands whole in the text. The byte-order mark and the last newline stay.
  const std::string unwrapped =
      test::EncodeUnits(u"\ufeff\u4e2d\u6587 kilometres kilometres\n", true);
  WriteFile(in / "utf16.txt", utf16);
  const CliRun units = test::RunProgram({"-m", "unwrap", "--encoding", "auto", "-o",
                                         out.path().string(), (in / "utf16.txt").string()},
                                        "");
  EXPECT_EQ(units.status, 0) << units.err;
  EXPECT_EQ(ReadFile(out / "utf16.txt"), unwrapped);
  // The pipe must give the same units as the file, mark included.
  const CliRun unitsPiped = test::RunProgram({"-m", "unwrap", "--encoding", "auto", "-"}, utf16);
  EXPECT_EQ(unitsPiped.out, unwrapped);

  // An empty text has no line to join and must still leave a file in the output folder.
  WriteFile(in / "empty.txt", "");
  const CliRun empty = test::RunProgram(
      {"-m", "unwrap", "-o", out.path().string(), (in / "empty.txt").string()}, "");
  EXPECT_EQ(empty.status, 0) << empty.err;
  EXPECT_EQ(ReadFile(out / "empty.txt"), "");

  // The summary counts the hyphens taken away as the lines do.
  WriteFile(in / "split.txt", "a pro-\ngram\n\nthe program\n");
  const CliRun hyphens = test::RunProgram({"-n", "-m", "unwrap", (in / "split.txt").string()}, "");
  EXPECT_EQ(hyphens.out, (in / "split.txt").string() +
                             ": changes, 1 line break joined, 1 hyphen taken away\n"
                             "1 file: 1 would change, 0 unchanged; 1 line break would be "
                             "joined, 1 hyphen taken away.\n");

  // The loop left its last result in this file, so the text is put back first.
  WriteFile(in / "a.txt", text);
  const CliRun dry = test::RunProgram({"-n", "-m", "unwrap", (in / "a.txt").string()}, "");
  // Joined are the breaks after "from", "kilo-" and "the"; kept is the one before "- Feed". The
  // hyphen stays here, so no hyphens are counted.
  EXPECT_EQ(dry.out, (in / "a.txt").string() +
                         ": changes, 3 line breaks joined, 1 kept for structure\n"
                         "1 file: 1 would change, 0 unchanged; 3 line breaks would be joined.\n");
  // Three options given to a mode they do not belong to, then an unknown value and an unknown
  // escape.
  for (const std::vector<std::string>& wrong :
       {std::vector<std::string>{"-m", "unwrap", "--join-with", ","},
        std::vector<std::string>{"-m", "join", "--hyphens", "keep"},
        std::vector<std::string>{"-m", "2", "--no-structure"},
        std::vector<std::string>{"-m", "unwrap", "--hyphens", "maybe"},
        std::vector<std::string>{"-m", "join", "--join-with", "\\q"}}) {
    std::vector<std::string> args = wrong;
    args.push_back("-");
    const CliRun run = test::RunProgram(args, "a\nb\n");
    EXPECT_EQ(run.status, 2) << wrong[1] << " " << wrong[2];
    // Nothing may come out before the refusal, though a text is waiting on standard input.
    EXPECT_EQ(run.out, "");
  }
}

// The examples --help gives (and so the man page) write what they say they write.
TEST(Cli, TheExamplesOfTheHelpHold) {
  TempDir in, out;
  struct Example {
    std::string shown;  // the command as the help shows it
    std::vector<std::string> options;
    std::string name, input, output;
  };
  // The command is kept twice, as shown and as separate arguments, because no shell is run here to
  // take the quotes off ', '. Whoever changes an example in the help must change both. In the
  // second, the empty line gives no item, the spaces around "c" go, and the last CR LF stays.
  const Example examples[] = {
      {"kelvane-cli -m unwrap -o out notes.txt",
       {"-m", "unwrap"},
       "notes.txt",
       "Pasted from\na PDF, kilo-\nmetres and kilometres.\n\n- Walk the\ndog\n",
       "Pasted from a PDF, kilometres and kilometres.\n\n- Walk the dog\n"},
      {"kelvane-cli -m join --join-with ', ' -o out list.txt",
       {"-m", "join", "--join-with", ", "},
       "list.txt",
       "a\r\nb\r\n\r\n c \r\n",
       "a, b, c\r\n"},
  };
  const std::string help = test::RunProgram({"--help"}, "").out;
  for (const Example& e : examples) {
    // The two spaces before and the newline after make this match the end of a help line, so a
    // longer command that only begins like the example does not pass.
    EXPECT_NE(help.find("  " + e.shown + "\n"), std::string::npos) << e.shown;
    WriteFile(in / e.name, e.input);
    std::vector<std::string> args = e.options;
    // The results go to a temporary folder in place of the "out" that the help shows.
    args.insert(args.end(), {"-o", out.path().string(), (in / e.name).string()});
    const CliRun run = test::RunProgram(args, "");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(out / e.name), e.output) << e.name;
  }
}

// The samples unwrap into paragraphs, each one line, with their lists kept.
TEST(Cli, TheSamplesUnwrapIntoParagraphs) {
  TempDir out;
  // The argument is the samples folder, so its files are found by the walk and written under their
  // own names.
  const CliRun run =
      test::RunProgram({"-m", "unwrap", "-o", out.path().string(), KELVANE_SAMPLES}, "");
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string pdf = ReadFile(out / "Pasted from a PDF.txt");
  // Everything up to the first CR LF is the first paragraph; a break left inside it would cut the
  // text short and fail the comparison.
  EXPECT_EQ(pdf.substr(0, pdf.find("\r\n")),
            "The river rises in the hills north of the town and runs for about forty kilometres "
            "before it reaches the sea. In spring the water is high and fast; by late summer it is "
            "slow and shallow enough to cross on foot at the old ford below the mill.");
  const std::string notes = ReadFile(out / "Meeting notes.txt");
  // The CR LF before each number shows that the item still starts a line of its own.
  for (const char* item : {"\r\n1. Website launch", "\r\n2. Printing", "\r\n3. Next meeting"}) {
    EXPECT_NE(notes.find(item), std::string::npos) << item << " in " << notes;
  }
}

// -k: the output keeps its input's modification time, to the nanosecond, written anew,
// written unchanged or in place; without it the output is as new as its writing.
TEST(Cli, KeepDateGivesEachOutputItsInputsTime) {
  TempDir in, out;
  WriteFile(in / "changed.txt", "a\r\n\r\nb");
  WriteFile(in / "unchanged.txt", "a\r\nb");
  WriteFile(in / "in place.txt", "a\r\n\r\nb");
  // utimensat takes the access time first and the modification time second; both are set to the
  // same moment here.
  const timespec then[2] = {{981'173'106, 123'456'789}, {981'173'106, 123'456'789}};  // 2001
  for (const char* name : {"changed.txt", "unchanged.txt", "in place.txt"}) {
    // Stops the test if the date cannot be set, since the comparisons below would mean nothing
    // without it.
    ASSERT_EQ(::utimensat(AT_FDCWD, (in / name).c_str(), then, 0), 0);
  }
  // Seconds and nanoseconds stay two numbers, for the reason that the far date below shows.
  const auto modified = [](const std::filesystem::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return std::pair{st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  };
  const std::pair<time_t, long> kept{981'173'106, 123'456'789};
  // A date past 2262, where nanoseconds since 1970 no longer fit one number.
  WriteFile(in / "far.txt", "a\r\n\r\nb");
  // Ten thousand million seconds are 10^19 nanoseconds, over the 9.2 * 10^18 that a signed 64-bit
  // number holds. The two times end in 5 and 7 nanoseconds, so taking one for the other would
  // show.
  const timespec far[2] = {{10'000'000'000, 5}, {10'000'000'000, 7}};  // 2286
  ASSERT_EQ(::utimensat(AT_FDCWD, (in / "far.txt").c_str(), far, 0), 0);
  const CliRun farRun =
      test::RunProgram({"-k", "-o", out.path().string(), (in / "far.txt").string()}, "");
  EXPECT_EQ(farRun.status, 0) << farRun.err;
  EXPECT_EQ(modified(out / "far.txt"), (std::pair<time_t, long>{10'000'000'000, 7}));
  struct stat farOut {};
  ::stat((out / "far.txt").c_str(), &farOut);
  // Only the seconds are compared; the modification time above is checked to the nanosecond.
  EXPECT_EQ(farOut.st_atim.tv_sec, 10'000'000'000);  // the access time too, as touch -d sets
  // One file with a double break and one without, as a changed and an unchanged output must both
  // get the date.
  CliRun run = test::RunProgram({"-k", "-o", out.path().string(), (in / "changed.txt").string(),
                                 (in / "unchanged.txt").string()},
                                "");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(modified(out / "changed.txt"), kept);
  EXPECT_EQ(modified(out / "unchanged.txt"), kept);
  run = test::RunProgram({"--keep-date", "--in-place", (in / "in place.txt").string()}, "");
  EXPECT_EQ(run.status, 0) << run.err;
  // Shows that the file was really rewritten, so the date below was set again and not just left
  // alone.
  EXPECT_EQ(ReadFile(in / "in place.txt"), "a\r\nb");
  EXPECT_EQ(modified(in / "in place.txt"), kept);
  // Writes over the output that carries the old date, this time without -k: the date has to move
  // on.
  run = test::RunProgram({"--mode", "2", "-o", out.path().string(), (in / "changed.txt").string()},
                         "");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_GT(modified(out / "changed.txt").first, kept.first);
}

// A mode number that does not exist, an unknown option and an option without its value; then the
// usage, which must name the modes there are.
TEST(Cli, RejectsBadOptions) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--mode", std::to_string(ModeNumber(test::NoMode())), "--output",
                                 "/", "x"},
        std::vector<std::string>{"--colour", "x"}, std::vector<std::string>{"--output"}}) {
    // The paths in these cases are never used: status 2 means the options were refused first.
    const CliRun run = RunWith(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("kelvane-cli: "), std::string::npos);
  }
  const CliRun help = RunWith({"--help"});
  EXPECT_EQ(help.status, 0);
  // The words for the modes are put together by a function and not typed here, so a new mode does
  // not break this line of the test.
  EXPECT_NE(help.out.find("Usage: kelvane-cli [--mode " + ModeWords("|") +
                          "] [--ext EXT] [OPTION]... --output DIR FILE|FOLDER..."),
            std::string::npos);
}

// Three inputs, two of them with one name, go through the default mode and modes 2 and 3, with the
// option's value given both after a space and after an equals sign.
TEST(Cli, WritesEveryFileInOrderByMode) {
  TempDir in, other, out;
  WriteFile(in / "a.txt", "a\r\n\r\nb\r\nc");
  WriteFile(other / "a.txt", "second\r\n\r\nsame name");
  // Three breaks in a row: the default leaves one, mode 2 none, and mode 3 puts three spaces.
  WriteFile(in / "b.txt", "x\r\n\r\n\r\ny");
  struct Case {
    std::vector<std::string> modeArgs;
    std::string a, b;
  };
  // The column for a.txt holds the result of the second file of that name; the first one's is gone
  // by the end of the run.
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
    // The output folder is not emptied between cases, so each run also has to replace the results
    // of the one before.
    EXPECT_EQ(run.status, 0) << run.err;
    // Standard output is the filter's; the summary goes with the messages.
    EXPECT_EQ(run.err, "kelvane-cli: 3 files: 3 written, 0 unchanged, 0 skipped, 0 failed\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadFile(out / "a.txt"), c.a);
    EXPECT_EQ(ReadFile(out / "b.txt"), c.b);
  }
}

// One line per failed file in the GNU tools' form, its cause alone (not the steps that
// failed after it), a summary line; --verbose gives every message with its routine and line.
TEST(Cli, ReportsFailuresGoesOnAndExitsWithOne) {
  TempDir in, out;
  WriteFile(in / "good.txt", "a\r\n\r\nb");
  WriteFile(in / "same.txt", "ab");
  // The entry inside keeps this from being an empty folder, which could simply be removed to make
  // room for the file.
  std::filesystem::create_directories(out / "taken.txt" / "x");  // a folder at the output
  WriteFile(in / "taken.txt", "a\r\n\r\nb");
  const std::string missing = (in / "missing.txt").string();
  const std::string taken = (in / "taken.txt").string();
  // The failures stand first and third, so a good file follows each of them and shows that the run
  // went on.
  const std::vector<std::string> args = {"--mode",   "2",
                                         "--output", out.path().string(),
                                         missing,    (in / "good.txt").string(),
                                         taken,      (in / "same.txt").string()};
  // Said to be a terminal so that the progress bar is drawn into standard error, among the
  // messages.
  const CliRun run = RunWith(args, /*terminal=*/true);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  std::string lines;  // err without the progress bar
  // Goes through the text line by line; a last line without a newline ends at the end of the text,
  // and the step past it ends the loop.
  for (std::size_t at = 0; at < run.err.size();) {
    std::size_t end = run.err.find('\n', at);
    if (end == std::string::npos) end = run.err.size();
    const std::string line = run.err.substr(at, end - at);
    // ESC [ K erases to the end of the line, so only what follows the last one is still seen. The
    // sequence has 3 bytes, hence the step of 3.
    const std::size_t bar = line.rfind("\x1b[K");
    const std::string shown = bar == std::string::npos ? line : line.substr(bar + 3);
    // A line that held nothing but the bar is empty by now and is dropped.
    if (!shown.empty()) lines += shown + "\n";
    at = end + 1;
  }
  EXPECT_NE(run.err.find("Processing: good.txt"), std::string::npos);  // the bar on a terminal
  // The inner find gives the first newline and the outer one the second, so this is the first two
  // lines: one for each failed file, in the order of the arguments.
  EXPECT_EQ(lines.substr(0, lines.find('\n', lines.find('\n') + 1) + 1),
            "kelvane-cli: " + missing +
                ": File not found\n"
                "kelvane-cli: " +
                taken + ": Cannot open output file \"" + (out / "taken.txt").string() +
                "\": it is a folder, not a file\n")
      << lines;
  // Starts where the comparison above ended and takes in the rest, so any line besides the summary
  // would fail it.
  EXPECT_EQ(lines.substr(lines.find('\n', lines.find('\n') + 1) + 1),
            "kelvane-cli: 4 files: 1 written, 1 unchanged, 0 skipped, 2 failed\n");
  EXPECT_EQ(ReadFile(out / "good.txt"), "ab");
  EXPECT_FALSE(std::filesystem::exists(out / "missing.txt"));

  // The same arguments with --verbose in front, and no terminal this time, so no bar mixes with
  // the messages.
  std::vector<std::string> verbose = args;
  verbose.insert(verbose.begin(), "--verbose");
  const CliRun full = RunWith(verbose);
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("Application Error\nFile not found: \"" + missing +
                          "\"\nin Tarnwick2021/08/31.AddRemove.RemoveAllLineBreak at line 100\n\n"
                          "Please email screenshot of this message to "),
            std::string::npos)
      << full.err;
}

// Walks one tree under three filters of file endings, then looks at which of two files with one
// name wins, and at a folder with nothing in it.
TEST(Cli, TakesTheFilesOfAFolderTreeInTheWalksOrder) {
  TempDir in, out, empty;
  std::filesystem::create_directories(in / "sub" / "deep");
  WriteFile(in / "a.txt", "a\r\n\r\na");
  // Shares its name with a file two folders down; the two texts tell which result was kept.
  WriteFile(in / "same.txt", "top");
  WriteFile(in / "~lock.txt", "left out");
  WriteFile(in / "sub" / "b.doc", "b\r\n\r\nb");
  WriteFile(in / "sub" / "deep" / "same.txt", "deep\r\n\r\nwins");
  WriteFile(in / "sub" / "deep" / "d.TXT", "d");
  struct Case {
    std::vector<std::string> extArgs;
    std::vector<std::string> outputs;
  };
  // The ending is compared without regard to case, so "txt" takes d.TXT. The name that begins with
  // ~ is in none of the lists, and the two files called same.txt make one output.
  const Case cases[] = {
      {{}, {"a.txt", "b.doc", "d.TXT", "same.txt"}},
      {{"--ext", "txt"}, {"a.txt", "d.TXT", "same.txt"}},
      {{"--ext=doc"}, {"b.doc"}},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty folder, because the list of names is compared as a whole.
    std::filesystem::remove_all(out.path());
    std::filesystem::create_directory(out.path());
    std::vector<std::string> args = c.extArgs;
    // The tree is given with a slash at its end here and without one in the run after the loop.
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

  // The loop ended with the case for doc alone, so same.txt is made anew by this run: "top" from
  // the first file, then "deepwins" over it.
  const CliRun run = RunWith({"--mode", "2", "--output", out.path().string(), in.path().string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(out / "same.txt"), "deepwins");

  // The output folder is there, so the refusal is for the empty list alone.
  const CliRun none = RunWith({"--output", out.path().string(), empty.path().string()});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err,
            "kelvane-cli: no files to work on: the folders and the list given hold none\n");
}

}  // namespace
}  // namespace kelvane
