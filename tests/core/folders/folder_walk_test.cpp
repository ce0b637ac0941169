/*
 * Runs the breadth-first folder walk, the file listing of one folder and the file and folder
 * tests, either on real temporary folders or on a fake file system that can be given attributes
 * and failures. The walk is handed a list that holds its start folder and extends or trims it in
 * place, so an expected list starts with that folder unless it was denied. Entries end in a
 * separator and are compared as exact text. The yield port gives a way into the middle of a walk:
 * a hook there deletes a folder or throws.
 */
#include "folders/folder_walk.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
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
using test::HookYield;
using test::RecordingReporter;
using test::TempDir;
using test::WriteFile;

std::string Slash(const fs::path& folder) { return test::Text(folder) + kSeparator; }

platform::FileSystem& native = platform::NativeFileSystem();

// The breadth-first order built independently, from std::filesystem's own listing order.
std::vector<std::string> BreadthFirst(const fs::path& root) {
  std::vector<std::string> order{Slash(root)};
  std::deque<fs::path> queue{root};
  while (!queue.empty()) {
    // The path is copied out first, since pop_front destroys the element it would otherwise refer
    // to.
    const fs::path folder = queue.front();
    queue.pop_front();
    for (const auto& entry : fs::directory_iterator(folder)) {
      // is_directory follows links, so without the second test a link to a folder would be queued,
      // and one that points upwards would keep this loop going.
      if (entry.is_directory() && !entry.is_symlink()) {
        // A folder is recorded when it is found, not when its turn comes, which puts the
        // subfolders of one parent next to each other.
        order.push_back(Slash(entry.path()));
        queue.push_back(entry.path());
      }
    }
  }
  return order;
}

// The list goes in holding only the root and comes back as the result. The root's trailing
// separator comes from Slash, as in the expected lists.
FolderList Walk(const fs::path& root, RecordingReporter& reporter, YieldPort& yield,
                bool recurse = true) {
  FolderList folders{Slash(root)};
  ListSubfolders(folders, recurse, {reporter, yield, platform::NativeFileSystem()});
  return folders;
}

TEST(ListSubfolders, WalksLevelByLevelGroupedByParent) {
  TempDir dir;
  const test::TestPath r = dir / "R";
  // create_directories makes the parents too, so these three paths give six folders below R: A, B,
  // A1, A2, B1 and X.
  for (const char* sub : {"A/A1/X", "A/A2", "B/B1"}) fs::create_directories(r / sub);
  WriteFile(r / "A" / "file.txt", "a file is not a folder");

  RecordingReporter reporter;
  HookYield yield;
  const FolderList folders = Walk(r, reporter, yield);

  // An exact comparison works because both sides read the same unchanged folders and so meet the
  // entries in the same order.
  EXPECT_EQ(folders, BreadthFirst(r));
  ASSERT_EQ(folders.size(), 7u);
  // Level by level whatever order the file system lists in: the deepest folder comes last.
  EXPECT_EQ(folders.back(), Slash(r / "A" / "A1" / "X"));
  // Positions 1 and 2 hold A and B in whichever order the file system lists them, hence a set.
  const std::set<std::string> secondLevel(folders.begin() + 1, folders.begin() + 3);
  EXPECT_EQ(secondLevel, (std::set<std::string>{Slash(r / "A"), Slash(r / "B")}));
  EXPECT_TRUE(reporter.messages.empty());
  // One yield per folder examined, per subfolder found ("." and ".." included), and per
  // folder the second passes find: at least one for each of the seven.
  EXPECT_GE(yield.count, 7 * 2);
}

TEST(ListSubfolders, WithoutRecursionTakesOnlyTheImmediateSubfolders) {
  TempDir dir;
  fs::create_directories(dir / "R" / "A" / "A1");
  fs::create_directories(dir / "R" / "B");
  RecordingReporter reporter;
  HookYield yield;
  const FolderList folders = Walk(dir / "R", reporter, yield, false);
  // Compared as sets because the order of A and B is the file system's choice. A1 must be absent.
  EXPECT_EQ(
      std::set<std::string>(folders.begin(), folders.end()),
      (std::set<std::string>{Slash(dir / "R"), Slash(dir / "R" / "A"), Slash(dir / "R" / "B")}));
}

TEST(ListSubfolders, LeavesOutUnsafeNamesAndEverythingBelowThem) {
  TempDir dir;
  const test::TestPath r = dir / "R";
  // A control character, C1 controls and characters the code page has not or puts at 128 to
  // 159 (the euro sign), and bytes that are not UTF-8. Windows names cannot hold "?" or a
  // tab; a Greek letter is outside its Western code page.
#ifdef _WIN32
  const std::vector<std::string> unsafe = {"\xce\xa9mega", "\xc2\x85next", "\xe2\x82\xac",
                                           "bad\xff"};
#else
  // The second name is a tab followed by "here".
  const std::vector<std::string> unsafe = {"what?", "tab\there", "\xc2\x85next", "\xe2\x82\xac",
                                           "bad\xff"};
#endif
  // Each unsafe folder gets a subfolder with a harmless name, so a walk that dropped the name but
  // still went inside would show up in the result.
  for (const std::string& name : unsafe) fs::create_directories(r / name / "below");
  fs::create_directories(r / "caf\xc3\xa9" / "below");

  RecordingReporter reporter;
  HookYield yield;
  const FolderList folders = Walk(r, reporter, yield);
  // The folders that remain form a single chain, so their order is fixed whatever the listing
  // order in R.
  EXPECT_EQ(folders,
            (FolderList{Slash(r), Slash(r / "caf\xc3\xa9"), Slash(r / "caf\xc3\xa9" / "below")}));
}

// The last expected folder is the first whose path is at or over the limit. It must be in the
// list, while "beyond" inside it must not.
TEST(ListSubfolders, KeepsButDoesNotEnterAFolderWhosePathReachesTheLengthLimit) {
  TempDir dir;
  fs::path folder = dir / "R";
  FolderList expected{Slash(folder)};
  // Long names until the path with its separator reaches 260 characters.
  while (Slash(folder).size() < kWalkLengthLimit) {
    // Each round adds a separator and 100 letters. A start of 40 characters, for example, grows to
    // 141, 242 and 343, where the loop stops.
    folder /= std::string(100, 'n');
    expected.push_back(Slash(folder));
  }
  fs::create_directories(folder / "beyond");

  RecordingReporter reporter;
  HookYield yield;
  EXPECT_EQ(Walk(dir / "R", reporter, yield), expected);
}

TEST(ListSubfolders, SkipsAFolderThatVanishesDuringTheWalkWithoutAMessage) {
  TempDir dir;
  const test::TestPath r = dir / "R";
  fs::create_directories(r / "Gone" / "Deeper");
  fs::create_directories(r / "Stays" / "Deeper");

  RecordingReporter reporter;
  HookYield yield;
  // The hook runs at every yield. That is harmless after the first time, because remove_all on a
  // missing path just returns 0.
  yield.hook = [&](int) { fs::remove_all(r / "Gone"); };
  const FolderList folders = Walk(r, reporter, yield);
  EXPECT_EQ(folders, (FolderList{Slash(r), Slash(r / "Stays"), Slash(r / "Stays" / "Deeper")}));
  EXPECT_TRUE(reporter.messages.empty());
}

#ifndef _WIN32  // a link needs a privilege on Windows
TEST(ListSubfolders, DoesNotFollowLinksToFolders) {
  TempDir dir;
  const test::TestPath r = dir / "R";
  fs::create_directories(r / "A");
  // A relative target is resolved from the link's own folder, so ".." inside A leads back to R.
  fs::create_directory_symlink("..", r / "A" / "up");  // would loop for ever
  RecordingReporter reporter;
  HookYield yield;
  EXPECT_EQ(Walk(r, reporter, yield), (FolderList{Slash(r), Slash(r / "A")}));
}
#endif

// The same exception has different effects depending on the yield it comes from: reported with the
// walk going on, or silent with the listing ended. The hook picks the yield by its number.
TEST(ListSubfolders, ReportsFailuresBeforeTheFirstListingAndInTheSecondPass) {
  TempDir dir;
  const test::TestPath r = dir / "R";
  fs::create_directories(r / "A");

  struct Case {
    int failingYield;  // counting the outer call's yields from 1
    // The line numbers the reporter must have received, in order. Empty means the failure is
    // swallowed without a message.
    std::vector<int> lines;
  };
  // Yields of the outer call: 1 at line 114 for R; then one per entry R lists (".", "..",
  // "A"), silent; the nested call's own; then line 156 for A in the second pass, the last.
  for (const Case& c : {Case{1, {114}}, Case{2, {}}}) {
    RecordingReporter reporter;
    HookYield yield;
    yield.hook = [&](int n) {
      if (n == c.failingYield) throw Failure("injected");
    };
    const FolderList folders = Walk(r, reporter, yield);
    EXPECT_EQ(reporter.Lines(), c.lines) << "yield " << c.failingYield;
    EXPECT_EQ(folders.front(), Slash(r));
    if (c.failingYield == 1) {
      // The walk goes on after the box and finds A all the same.
      EXPECT_EQ(folders, (FolderList{Slash(r), Slash(r / "A")}));
    } else {
      // A silent failure in the listing ends it; R stays because it was not denied.
      EXPECT_EQ(folders.size(), 1u);
    }
  }

  // The last yield is the outer second pass's, line 156; A is appended all the same.
  RecordingReporter reporter;
  // A run without a hook counts the yields, since their number depends on the tree. The second run
  // over the same tree repeats them, so number "last" is again the final one.
  HookYield counting;
  Walk(r, reporter, counting);
  const int last = counting.count;
  HookYield yield;
  yield.hook = [&](int n) {
    if (n == last) throw Failure("injected");
  };
  EXPECT_EQ(Walk(r, reporter, yield), (FolderList{Slash(r), Slash(r / "A")}));
  // The reporter also served the counting run, so a single entry shows that run reported nothing.
  EXPECT_EQ(reporter.Lines(), std::vector<int>{156});
  EXPECT_NE(reporter.messages[0].find(kListSubfoldersLocation), std::string::npos);
}

TEST(ListSubfolders, AppliesTheAttributeAndDenialRules) {
  struct Case {
    const char* what;
    // Called once /R/ exists in a fresh fake, so a case only adds what it needs.
    std::function<void(FakeFileSystem&)> setUp;
    FolderList expected;
  };
  // One setUp below captures these two by reference and runs only in the loop, so they must
  // outlive the table.
  const std::string longName(259, 'L');
  const std::string tooLong(260, 'T');
  const Case cases[] = {
      {"hidden system folders are neither walked nor kept; one more bit and they are",
       [](FakeFileSystem& f) {
         // 1046 is 22 + 1024 and 54 is 22 + 32. Of the three only the folder with 54 is expected,
         // together with what is below it, so not every extra bit brings a folder back.
         f.Add(P("/R"), "HS", 22);
         f.Add(P("/R/HS"), "below");
         f.Add(P("/R"), "HSL", 1046);
         f.Add(P("/R"), "HSA", 54);
         f.Add(P("/R/HSA"), "below");
       },
       {P("/R/"), P("/R/HSA/"), P("/R/HSA/below/")}},
      {"a denied subfolder is left out and its siblings are walked",
       [](FakeFileSystem& f) {
         f.Add(P("/R"), "Denied");
         f.Add(P("/R/Denied"), "below");
         // Zero makes the listing fail before its first entry. The key needs the trailing
         // separator, as folders are stored under that form.
         f.folders[P("/R/Denied/")].failAfter = 0;
         f.Add(P("/R"), "Open");
         f.Add(P("/R/Open"), "below");
       },
       {P("/R/"), P("/R/Open/"), P("/R/Open/below/")}},
      {"a start folder that cannot be listed leaves the list empty",
       [](FakeFileSystem& f) {
         f.Add(P("/R"), "A");
         // The start folder gets no special treatment: when it is denied, its own entry is removed
         // as well.
         f.folders[P("/R/")].failAfter = 0;
       },
       {}},
      {"a listing denied part way drops the folder; what it found before stays",
       [](FakeFileSystem& f) {
         f.Add(P("/R"), "First");
         f.Add(P("/R"), "Second");
         // One entry is handed out before the failure, so First is already in the list when R is
         // dropped, and Second is never seen.
         f.folders[P("/R/")].failAfter = 1;
       },
       {P("/R/First/")}},
      {"any other failure part way only ends the listing",
       [](FakeFileSystem& f) {
         f.Add(P("/R"), "First");
         f.Add(P("/R"), "Second");
         f.folders[P("/R/")].failAfter = 1;
         // Only the kind of failure differs from the case above, and it decides whether R stays in
         // the list.
         f.folders[P("/R/")].deniedOrMissing = false;
       },
       {P("/R/"), P("/R/First/")}},
      {"names of 260 characters are not taken, 259 are",
       [&](FakeFileSystem& f) {
         f.Add(P("/R"), tooLong);
         // With /R/ in front and a separator behind, the path is longer than 260, yet the folder
         // is kept. The limit tried here is on the name alone.
         f.Add(P("/R"), longName);
       },
       {P("/R/"), P("/R/") + longName + kSeparator}},
  };
  for (const Case& c : cases) {
    FakeFileSystem fake;
    // Naming the key is enough to create an empty folder.
    fake.folders[P("/R/")];
    c.setUp(fake);
    FolderList folders{P("/R/")};
    RecordingReporter reporter;
    NoYield yield;
    ListSubfolders(folders, true, {reporter, yield, fake});
    EXPECT_EQ(folders, c.expected) << c.what;
    EXPECT_TRUE(reporter.messages.empty()) << c.what;
  }
}

TEST(ListSubfolders, WalksADriveRootEvenWhenItLooksHiddenAndSystem) {
  FakeFileSystem fake;
  // The same value keeps the subfolder HS out in the table above, but a root is walked regardless.
  fake.folders[P("/")].attributes = 22;
  fake.Add(P("/"), "home");
  FolderList folders{P("/")};
  RecordingReporter reporter;
  NoYield yield;
  ListSubfolders(folders, true, {reporter, yield, fake});
  EXPECT_EQ(folders, (FolderList{P("/"), P("/home/")}));
}

TEST(ListFilesInFolder, ListsUsableFilesByPatternInListingOrder) {
  TempDir dir;
  // REPORT.TXT needs matching without regard to case, and a.txt.bak shows that a pattern has to
  // reach the end of the name.
  for (const char* name : {"REPORT.TXT", "notes", ".hidden", "a.txt.bak", "b.txt"}) {
    WriteFile(dir / name, "x");
  }
  fs::create_directory(dir / "folder.txt");
#ifdef _WIN32
  WriteFile(dir / "link.txt", "x");  // links need a privilege here; a file is listed the same
#else
  // The pipe and the dangling link below both match "*.txt" by name and must be left out for what
  // they are. The link to b.txt counts as a file.
  ASSERT_EQ(::mkfifo((dir / "pipe.txt").c_str(), 0600), 0);
  fs::create_symlink(dir / "b.txt", dir / "link.txt");
  fs::create_symlink(dir / "missing.txt", dir / "dangling.txt");
#endif

  // The file system's own order, as std::filesystem lists it.
  const auto inListingOrder = [&](std::set<std::string> wanted) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      const std::string name = test::Text(entry.path().filename());
      if (wanted.count(name)) names.push_back(name);
    }
    return names;
  };
  EXPECT_EQ(ListFilesInFolder(dir.path().string(), "*.txt", native),
            inListingOrder({"REPORT.TXT", "b.txt", "link.txt"}));
  // The folder is given with its separator here and without it above; both forms must work.
  EXPECT_EQ(ListFilesInFolder(Slash(dir.path()), "*.*", native),
            inListingOrder({"REPORT.TXT", "notes", ".hidden", "a.txt.bak", "b.txt", "link.txt"}));
  // No match is an empty result, whereas a missing folder is a Failure.
  EXPECT_EQ(ListFilesInFolder(dir.path().string(), "*.doc", native), std::vector<std::string>{});
  EXPECT_EQ(ListFilesInFolder(dir.path().string(), "r?port.*", native),
            inListingOrder({"REPORT.TXT"}));
}

TEST(ListFilesInFolder, ReturnsEveryOneOfManyFilesAndFailsOnAMissingFolder) {
  TempDir dir;
  for (int i = 0; i < 150; ++i) WriteFile(dir / (std::to_string(i) + "f.txt"), "");
  EXPECT_EQ(ListFilesInFolder(dir.path().string(), "*.txt", native).size(), 150u);
  EXPECT_THROW(ListFilesInFolder((dir / "missing").string(), "*.*", native), Failure);
}

// Both questions are put to each path. Something missing, empty or of another kind must answer
// false twice instead of throwing.
TEST(FolderTests, TellFilesFoldersAndEverythingElseApart) {
  TempDir dir;
  WriteFile(dir / "file", "x");
  WriteFile(dir / "empty", "");
  fs::create_directory(dir / "folder");
  struct Case {
    std::string path;
    bool usableFile;
    bool folder;
  };
  std::vector<Case> cases = {
      {(dir / "file").string(), true, false},
      {(dir / "empty").string(), true, false},
      {(dir / "folder").string(), false, true},
      {Slash(dir / "folder"), false, true},
      {(dir / "missing").string(), false, false},
      {(dir / "file" / "below").string(), false, false},
      {"", false, false},
  };
#ifdef _WIN32
  cases.push_back({"NUL", false, false});
#else
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // Links are judged by their target: a link to a folder is a folder here, although the walk does
  // not enter one.
  fs::create_symlink(dir / "file", dir / "link");
  fs::create_symlink(dir / "folder", dir / "folderlink");
  fs::create_symlink(dir / "nothing", dir / "dangling");
  cases.insert(cases.end(), {{(dir / "fifo").string(), false, false},
                             {(dir / "link").string(), true, false},
                             {(dir / "folderlink").string(), false, true},
                             {(dir / "dangling").string(), false, false},
                             {"/dev/null", false, false}});
#endif
  for (const Case& c : cases) {
    EXPECT_EQ(IsUsableFile(c.path, platform::NativeFileSystem()), c.usableFile) << c.path;
    EXPECT_EQ(IsFolderPath(c.path, platform::NativeFileSystem()), c.folder) << c.path;
  }
}

}  // namespace
}  // namespace kelvane
