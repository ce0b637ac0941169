/*
 * Runs AddAllInFolder with scripted answers for the extension and the folder, then checks the
 * entries, the stored settings, the pointer changes and the reports. Real temporary trees cover
 * the ordinary scans, and a fake file system covers attributes and a folder that vanishes during
 * the scan. The order of the steps matters throughout: the extension is asked and stored before
 * the folder is asked, and the pointer turns busy only once both are known.
 */
#include "folders/add_all.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/paths.h"
#include "support/fake_file_system.h"
#include "support/test_support.h"

namespace kelvane {
namespace {

using test::P;

namespace fs = std::filesystem;
using test::FakeFileSystem;
using test::FakeWindow;
using test::HookYield;
using test::MemoryList;
using test::MemorySettings;
using test::RecordingReporter;
using test::ScriptedDialogs;
using test::TempDir;
using test::WriteFile;

struct AddAllRun {
  // Takes the file system by reference, so a fake has to be declared before the run that uses it.
  explicit AddAllRun(platform::FileSystem& fileSystem = platform::NativeFileSystem())
      : ports{dialogs, settings, list, window, reporter, yield, fileSystem, lastFolder} {}
  void operator()() { AddAllInFolder(ports); }
  // The busy pointer's changes, in order.
  std::vector<std::string> PointerChanges() const { return window.log; }

  ScriptedDialogs dialogs;
  MemorySettings settings;
  MemoryList list;
  FakeWindow window;
  HookYield yield;
  RecordingReporter reporter;
  std::string lastFolder;
  // Built from the members above, which therefore have to be declared first. It works on them and
  // not on copies, as the tests read the results from those members, so an AddAllRun should not be
  // copied.
  AddAllPorts ports;
  std::vector<std::string>& entries = list.entries;
};

// R holds top.txt, notes (no dot), REPORT.TXT, ~lock.txt and Sub/deep.txt, Sub/b.doc.
struct Tree {
  Tree() {
    fs::create_directories(dir / "R" / "Sub");
    for (const char* name : {"top.txt", "notes", "REPORT.TXT", "~lock.txt"})
      WriteFile(dir / "R" / name, "");
    WriteFile(dir / "R" / "Sub" / "deep.txt", "");
    WriteFile(dir / "R" / "Sub" / "b.doc", "");
  }
  std::string R() const { return (dir / "R").string(); }
  // Turns names relative to R into full paths as the scan is expected to list them: "Sub/deep.txt"
  // becomes R, a separator, Sub, a separator and deep.txt, with the platform's separator in both
  // places.
  std::vector<std::string> Paths(std::vector<std::string> names) const {
    for (std::string& name : names) {
      for (char& c : name) {
        if (c == '/') c = kSeparator;
      }
      name = R() + kSeparator + name;
    }
    return names;
  }
  TempDir dir;
};

// The order of files within one real folder is up to the file system, so both sides of a
// comparison are sorted first.
std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST(AddAll, AddsTheTreesFilesOfTheExtensionInTheWalksOrder) {
  Tree tree;
  struct Case {
    const char* answer;
    std::vector<std::string> top;  // the folder's own files, in any order
    std::vector<std::string> below;
  };
  const Case cases[] = {
      {"*", {"top.txt", "notes", "REPORT.TXT"}, {"Sub/deep.txt", "Sub/b.doc"}},
      {"txt", {"top.txt", "REPORT.TXT"}, {"Sub/deep.txt"}},
      {"DOC", {}, {"Sub/b.doc"}},
      {"none", {}, {}},
  };
  for (const Case& c : cases) {
    AddAllRun run;
    run.dialogs.nextAnswer = c.answer;
    run.dialogs.nextFolder = tree.R();
    run();
    // The folder's own files first, then the subfolder's.
    const std::size_t top = c.top.size();
    // Has to stop the test on failure, because the ranges below cut the entries at top and would
    // run past the end of a shorter list. For "*" the first 3 entries are compared with the
    // folder's own files and the other 2 with those in Sub.
    ASSERT_EQ(run.entries.size(), top + c.below.size()) << c.answer;
    EXPECT_EQ(Sorted({run.entries.begin(), run.entries.begin() + static_cast<long>(top)}),
              Sorted(tree.Paths(c.top)))
        << c.answer;
    EXPECT_EQ(Sorted({run.entries.begin() + static_cast<long>(top), run.entries.end()}),
              Sorted(tree.Paths(c.below)))
        << c.answer;
    // The answer is stored as typed: "DOC" finds b.doc but is not turned into lower case.
    EXPECT_EQ(run.settings.values["Extension"], c.answer);
    EXPECT_EQ(run.settings.values["LastFolder"], tree.R());
    EXPECT_EQ(run.lastFolder, tree.R());
    EXPECT_EQ(run.PointerChanges(), (std::vector<std::string>{"busy", "default"}));
    EXPECT_TRUE(run.dialogs.messages.empty());  // nothing said at the end
    EXPECT_TRUE(run.reporter.messages.empty());
  }
}

TEST(AddAll, AsksWithTheRememberedExtensionAndFolder) {
  Tree tree;
  AddAllRun run;
  run.settings.values["Extension"] = "doc";
  run.settings.values["LastFolder"] = P("/somewhere");
  run.dialogs.nextAnswer = "txt";
  run.dialogs.nextFolder = tree.R();
  bool busyDuringWalk = false;
  // Samples the pointer at every yield and keeps a single true, since the pointer is back to
  // default by the time the run returns.
  run.yield.hook = [&](int) { busyDuringWalk = busyDuringWalk || run.window.busy; };
  run();
  ASSERT_EQ(run.dialogs.questions.size(), 1u);
  EXPECT_EQ(run.dialogs.questions[0].prompt,
            "Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all "
            "doc files, etc.)");
  EXPECT_EQ(run.dialogs.questions[0].title, "Kelvane");
  EXPECT_EQ(run.dialogs.questions[0].defaultAnswer, "doc");
  ASSERT_EQ(run.dialogs.folderRequests.size(), 1u);
  EXPECT_EQ(run.dialogs.folderRequests[0].title, "Please select folder:");
  EXPECT_EQ(run.dialogs.folderRequests[0].startFolder, P("/somewhere"));
  EXPECT_TRUE(busyDuringWalk);
  EXPECT_FALSE(run.window.busy);

  AddAllRun fresh;
  // An empty answer ends the run right after the question, which is enough to see the default
  // offered when no extension is stored.
  fresh.dialogs.nextAnswer = "";
  fresh();
  EXPECT_EQ(fresh.dialogs.questions[0].defaultAnswer, "*");
}

TEST(AddAll, CancellingKeepsWhatThePartSays) {
  Tree tree;
  // Cancel at the extension: no picker, nothing written, nothing added.
  AddAllRun noAnswer;
  // Values set directly do not count as writes, so the empty writes list below shows that the run
  // itself stored nothing.
  noAnswer.settings.values = {{"Extension", "doc"}, {"LastFolder", P("/before")}};
  noAnswer.dialogs.nextAnswer = "";
  noAnswer();
  EXPECT_TRUE(noAnswer.dialogs.folderRequests.empty());
  EXPECT_TRUE(noAnswer.settings.writes.empty());
  EXPECT_TRUE(noAnswer.entries.empty());
  EXPECT_TRUE(noAnswer.PointerChanges().empty());

  // Cancel at the folder: the answer is already stored, the folder is not.
  AddAllRun noFolder;
  noFolder.settings.values = {{"Extension", "doc"}, {"LastFolder", P("/before")}};
  noFolder.dialogs.nextAnswer = "TXT";
  noFolder.dialogs.nextFolder = "";
  noFolder();
  // Also fails if the folder was written again with its old value, which a look at the values
  // alone would miss.
  EXPECT_EQ(noFolder.settings.writes, std::vector<std::string>{"Extension=TXT"});
  EXPECT_EQ(noFolder.settings.values["LastFolder"], P("/before"));
  EXPECT_TRUE(noFolder.entries.empty());
  EXPECT_TRUE(noFolder.PointerChanges().empty());
}

TEST(AddAll, TheSameScanTwiceListsEveryFileTwice) {
  Tree tree;
  AddAllRun run;
  run.dialogs.nextAnswer = "txt";
  run.dialogs.nextFolder = tree.R();
  run();
  // A copy, because the second run appends to the same entries. The scripted answers stay in
  // place, so that run needs no new setup.
  const std::vector<std::string> once = run.entries;
  run();
  ASSERT_EQ(run.entries.size(), 2 * once.size());
  EXPECT_EQ(std::vector<std::string>(run.entries.begin() + static_cast<long>(once.size()),
                                     run.entries.end()),
            once);
}

TEST(AddAll, AppliesTheTildeAndHiddenArchiveRulesFromTheRoot) {
  FakeFileSystem fake;
  fake.AddFile(P("/"), "a.txt");
  fake.AddFile(P("/"), "~temp.txt");
  fake.AddFile(P("/"), "hidden-archived.txt", 34);
  fake.AddFile(P("/"), "hidden.txt", 2);
  // 35 contains all the bits of 34, yet this file is listed, so the rule compares the whole value
  // and extra bits lift it.
  fake.AddFile(P("/"), "hidden-archived-readonly.txt", 35);
  fake.Add(P("/"), "Sub");
  fake.AddFile(P("/Sub"), "b.txt");
  // With 22 on the folder, c.txt must not be listed, although its name and extension would pass.
  fake.Add(P("/"), "System", 22);
  fake.AddFile(P("/System"), "c.txt");
  AddAllRun run(fake);
  run.dialogs.nextAnswer = "txt";
  run.dialogs.nextFolder = P("/");
  run();
  // One separator each, although the walk starts at "//".
  EXPECT_EQ(run.entries,
            (std::vector<std::string>{P("/a.txt"), P("/hidden.txt"),
                                      P("/hidden-archived-readonly.txt"), P("/Sub/b.txt")}));
  EXPECT_EQ(run.reporter.messages, std::vector<std::string>{});
}

TEST(AddAll, AFolderThatCannotBeListedIsReportedAndTheScanGoesOn) {
  FakeFileSystem fake;
  fake.AddFile(P("/R"), "a.txt");
  fake.Add(P("/R"), "Gone");
  // Comes after Gone, so k.txt in the entries proves that the scan went on past the failure.
  fake.Add(P("/R"), "Kept");
  fake.AddFile(P("/R/Kept"), "k.txt");
  AddAllRun run(fake);
  run.dialogs.nextAnswer = "*";
  run.dialogs.nextFolder = P("/R");
  // The folder vanishes between the walk and its listing.
  run.list.onAdd = [&](const std::string& path) {
    // The arrival of a.txt serves as the signal: /R is being added by then, and Gone has not been
    // listed yet. The key needs its closing separator to match the stored folder.
    if (path == P("/R/a.txt")) fake.folders.erase(P("/R/Gone/"));
  };
  run();
  // One failed folder gives exactly one report, and unlike a dropped folder's tree the rest is
  // still scanned.
  EXPECT_EQ(run.reporter.Lines(), std::vector<int>{122});
  // The failed listing left the names of the folder before; none of them is in Gone.
  EXPECT_EQ(run.entries, (std::vector<std::string>{P("/R/a.txt"), P("/R/Kept/k.txt")}));
}

}  // namespace
}  // namespace kelvane
