/*
 * Lists the files of a whole folder tree into a memory list, on real folders and on a fake file
 * system. The folder walk sets the order, then each folder's files are filtered by pattern, name
 * and attributes, and tested a second time if the rules ask for it. The guard passed in decides
 * what a failure does: an ErrorTrap reports it and the listing goes on, while PassFailures lets it
 * out to the caller.
 */
#include "folders/tree_listing.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "folders/add_all.h"
#include "support/fake_file_system.h"
#include "support/test_support.h"

namespace kelvane {
namespace {

using test::P;

namespace fs = std::filesystem;
using test::FakeFileSystem;
using test::MemoryList;
using test::RecordingReporter;
using test::TempDir;
using test::WriteFile;

// Entries and messages pile up in here, so each run needs a fresh one.
struct Listing {
  MemoryList list;
  RecordingReporter reporter;
  NoYield yield;
  void Run(const std::string& folder, const TreeListingRules& rules, StepGuard& guard,
           platform::FileSystem& fileSystem) {
    ListFolderTree(folder, rules, guard, {list, reporter, yield, fileSystem});
  }
};

TEST(ListFolderTree, TakesTheWalksOrderThePatternAndLeavesOutTildeNames) {
  TempDir dir;
  const fs::path r = dir / "R";
  // The tilde rule applies to file names only: ~Sub is walked and its files are taken, while
  // ~lock.txt is not.
  fs::create_directories(r / "~Sub" / "Deep");
  WriteFile(r / "top.txt", "");
  WriteFile(r / "~lock.txt", "");
  WriteFile(r / "~Sub" / "kept.txt", "");
  WriteFile(r / "~Sub" / "kept.doc", "");
  WriteFile(r / "~Sub" / "Deep" / "deep.TXT", "");
  // Files that stay in place must give the same result with and without the second test.
  for (const bool retest : {true, false}) {
    Listing listing;
    PassFailures untrapped;
    listing.Run(r.string(), {"*.txt", retest}, untrapped, platform::NativeFileSystem());
    EXPECT_EQ(
        listing.list.entries,
        (std::vector<std::string>{(r / "top.txt").string(), (r / "~Sub" / "kept.txt").string(),
                                  (r / "~Sub" / "Deep" / "deep.TXT").string()}))
        << retest;
    EXPECT_TRUE(listing.reporter.messages.empty());
  }
}

// Attributes are compared as a whole: 34 (32 + 2) leaves a.txt out, but 2 alone and 38 (34 + 4) do
// not. The temporary output has 32, just like d.txt, so its name is what excludes it.
TEST(ListFolderTree, LeavesOutExactlyHiddenArchivedFilesAndRetestsOnlyWhenAsked) {
  FakeFileSystem fake;
  // And an output of ours being written, whatever its attributes.
  fake.folders[P("/R/")].files = {
      {"a.txt", 34}, {"b.txt", 2}, {".b.txt.kelvane-Ab12Cd", 32}, {"c.txt", 38}, {"d.txt", 32}};
  // Listed, then gone before the second test.
  fake.vanished.insert(P("/R/d.txt"));
  struct Case {
    bool retest;
    std::vector<std::string> added;
  };
  for (const Case& c : {Case{true, {P("/R/b.txt"), P("/R/c.txt")}},
                        Case{false, {P("/R/b.txt"), P("/R/c.txt"), P("/R/d.txt")}}}) {
    Listing listing;
    PassFailures untrapped;
    listing.Run(P("/R"), {"*.*", c.retest}, untrapped, fake);
    EXPECT_EQ(listing.list.entries, c.added) << c.retest;
  }
}

// R holds r.txt and the folders A (a.txt, x.txt), B (x.txt, y.txt) and C (c.txt); B's files
// cannot be listed after the walk has found it.
FakeFileSystem TreeWithAnUnlistableFolder() {
  FakeFileSystem fake;
  fake.AddFile(P("/R"), "r.txt");
  fake.Add(P("/R"), "A");
  fake.Add(P("/R"), "B");
  fake.Add(P("/R"), "C");
  fake.AddFile(P("/R/A"), "a.txt");
  fake.AddFile(P("/R/A"), "x.txt");
  fake.AddFile(P("/R/B"), "x.txt");
  fake.AddFile(P("/R/B"), "y.txt");
  fake.AddFile(P("/R/C"), "c.txt");
  // Only the listing of files fails, so the walk still finds B and the failure comes after A's
  // files were added.
  fake.folders[P("/R/B/")].failFileListing = true;
  return fake;
}

TEST(ListFolderTree, UnderATrapAFailedListingIsReportedAndTheNamesBeforeItAreTriedAgain) {
  FakeFileSystem fake = TreeWithAnUnlistableFolder();
  Listing listing;
  ErrorTrap trap(listing.reporter, kAddAllInFolderLocation);
  listing.Run(P("/R"), {"*.*", true}, trap, fake);
  // B goes on with A's names, as a failed step keeps its value: only x.txt is in B too.
  EXPECT_EQ(listing.list.entries,
            (std::vector<std::string>{P("/R/r.txt"), P("/R/A/a.txt"), P("/R/A/x.txt"),
                                      P("/R/B/x.txt"), P("/R/C/c.txt")}));
  // One message for B, and c.txt in the list shows that the trap let the listing go on to C. B's
  // y.txt is absent because the names tried there came from A.
  EXPECT_EQ(listing.reporter.Lines(), std::vector<int>{122});
  EXPECT_NE(listing.reporter.messages[0].find(kAddAllInFolderLocation), std::string::npos);
}

TEST(ListFolderTree, WithoutATrapAFailureEndsTheListingAndKeepsWhatWasAdded) {
  FakeFileSystem fake = TreeWithAnUnlistableFolder();
  Listing listing;
  PassFailures untrapped;
  // The exception leaves at B, so C is never reached, but entries already added are not taken
  // back.
  EXPECT_THROW(listing.Run(P("/R"), {"*.*", true}, untrapped, fake), Failure);
  EXPECT_EQ(listing.list.entries,
            (std::vector<std::string>{P("/R/r.txt"), P("/R/A/a.txt"), P("/R/A/x.txt")}));
  EXPECT_TRUE(listing.reporter.messages.empty());
}

}  // namespace
}  // namespace kelvane
