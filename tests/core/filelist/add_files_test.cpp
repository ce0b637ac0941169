/*
 * Runs AddFiles against scripted dialogs and an in-memory list, window and reporter, then looks at
 * what each of them recorded. A test sets the files the dialog will return, calls the run once and
 * compares the entries. The text form of a choice is tested by itself as well, because its length
 * decides whether the choice is accepted.
 */
#include "filelist/add_files.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace kelvane {
namespace {

using test::P;

using test::FakeWindow;
using test::MemoryList;
using test::RecordingReporter;
using test::ScriptedDialogs;

// The entries member is a reference into list, so list has to be declared before it, and a copied
// AddRun would still show the entries of the one it was copied from.
struct AddRun {
  ScriptedDialogs dialogs;
  MemoryList list;
  FakeWindow window;
  RecordingReporter reporter;
  std::vector<std::string>& entries = list.entries;
  void operator()() { AddFiles({dialogs, list, window, reporter}); }
};

TEST(AddFiles, AsksForFilesAndAddsThemInTheDialogsOrder) {
  struct Case {
    const char* what;
    std::vector<std::string> chosen;
    std::vector<std::string> added;
  };
  const Case cases[] = {
      {"cancel", {}, {}},
      {"one file, exactly as returned", {P("/data//odd path.txt")}, {P("/data//odd path.txt")}},
      {"several files",
       {P("/data/c.txt"), P("/data/a.txt"), P("/data/b")},
       {P("/data/c.txt"), P("/data/a.txt"), P("/data/b")}},
      {"several in the root", {P("/a.txt"), P("/b.txt")}, {P("/a.txt"), P("/b.txt")}},
      {"already listed ones again", {P("/d/x"), P("/d/x")}, {P("/d/x"), P("/d/x")}},
      {"names typed with a folder of their own",
       {P("/d/a.txt"), P("/e/f/b.txt")},
       {P("/d/a.txt"), P("/e/f/b.txt")}},
  };
  for (const Case& c : cases) {
    AddRun run;
    // An entry from before the run shows that chosen files are appended and that a cancelled
    // dialog leaves the list alone.
    run.entries = {P("/earlier")};
    run.dialogs.nextOpenFiles = c.chosen;
    run();
    std::vector<std::string> expected{P("/earlier")};
    expected.insert(expected.end(), c.added.begin(), c.added.end());
    EXPECT_EQ(run.entries, expected) << c.what;
    EXPECT_TRUE(run.dialogs.messages.empty()) << c.what;
    EXPECT_TRUE(run.reporter.messages.empty()) << c.what;
    // Has to stop the test on failure, since the next line takes element 0.
    ASSERT_EQ(run.dialogs.openRequests.size(), 1u);
    const OpenFileRequest& asked = run.dialogs.openRequests[0];
    EXPECT_EQ(asked.title, "Add File(s) - Hold Ctrl or Shift to select multiple files");
    EXPECT_EQ(asked.filter, "All Files (*)");
    EXPECT_TRUE(asked.multiSelect);
    EXPECT_EQ(asked.fileName, "");
  }
}

TEST(AddFiles, ResultTextIsTheFolderThenANulAndEachName) {
  EXPECT_EQ(OpenFileResultText({}), "");
  EXPECT_EQ(OpenFileResultText({P("/data/a.txt")}), P("/data/a.txt"));
  // The explicit length is needed because a plain literal would end at its first NUL: two NULs and
  // two names of 5 characters make 12.
  EXPECT_EQ(OpenFileResultText({P("/data/a.txt"), P("/data/b.txt")}),
            P("/data") + std::string("\0a.txt\0b.txt", 12));
  // The root keeps its separator on POSIX; a drive is named without it.
#ifdef _WIN32
  const std::string root = "C:";
#else
  const std::string root = P("/");
#endif
  EXPECT_EQ(OpenFileResultText({P("/a"), P("/b")}), root + std::string("\0a\0b", 4));
}

TEST(AddFiles, RefusesAChoiceWhoseResultTextPassesTheLimit) {
  // "/d" is the folder; each file adds a NUL and its name of 9 characters.
  const auto choice = [](std::size_t files, std::size_t lastNameLength) {
    std::vector<std::string> paths;
    // Stops one short of the count, so that the last path can have a name of another length and
    // tune the total to the character.
    for (std::size_t i = 0; i + 1 < files; ++i) paths.push_back(P("/d/") + std::string(9, 'a'));
    paths.push_back(P("/d/") + std::string(lastNameLength, 'b'));
    return paths;
  };
  // 2 + 2999 * 10 + 1 + 7 = 30000 characters: still taken (a longer folder, a shorter name).
  const std::size_t last = 7 - (P("/d").size() - 2);
  AddRun fits;
  fits.dialogs.nextOpenFiles = choice(3000, last);
  // Makes sure the choice sits exactly on the limit before it is used. With a folder of 4
  // characters, last is 5 and the sum is 4 + 29990 + 1 + 5, again 30000.
  ASSERT_EQ(OpenFileResultText(fits.dialogs.nextOpenFiles).size(), 30000u);
  fits();
  EXPECT_EQ(fits.entries.size(), 3000u);
  EXPECT_TRUE(fits.window.messages.empty());

  AddRun tooMany;
  // One more character gives 30001, which is refused as a whole: none of the 3000 files is added.
  tooMany.dialogs.nextOpenFiles = choice(3000, last + 1);
  tooMany();
  EXPECT_TRUE(tooMany.entries.empty());
  // A plain message under the application title.
  EXPECT_EQ(tooMany.window.messages,
            std::vector<std::string>{"You've selected too many files to add.\r\rPlease try adding "
                                     "via the \"Add All\" button."});
  EXPECT_TRUE(tooMany.reporter.messages.empty());
}

TEST(AddFiles, AFailingAddIsReportedAtItsLineAndTheRestAreAdded) {
  AddRun run;
  run.dialogs.nextOpenFiles = {P("/d/a"), P("/d/b"), P("/d/c")};
  run.list.onAdd = [](const std::string& path) {
    // Throwing from the hook keeps this path out of the entries, while /d/c after it must still
    // arrive.
    if (path == P("/d/b")) throw Failure("list refused");
  };
  run();
  EXPECT_EQ(run.entries, (std::vector<std::string>{P("/d/a"), P("/d/c")}));
  EXPECT_EQ(run.reporter.Lines(), std::vector<int>{140});
  EXPECT_NE(
      run.reporter.messages[0].find("in Tarnwick2021/08/31.Form1.PushButton1_Click at line 140"),
      std::string::npos);
}

}  // namespace
}  // namespace kelvane
