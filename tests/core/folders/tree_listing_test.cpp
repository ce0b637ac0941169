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

namespace fs = std::filesystem;
using test::FakeFileSystem;
using test::MemoryList;
using test::RecordingReporter;
using test::TempDir;
using test::WriteFile;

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
  fs::create_directories(r / "~Sub" / "Deep");
  WriteFile(r / "top.txt", "");
  WriteFile(r / "~lock.txt", "");
  WriteFile(r / "~Sub" / "kept.txt", "");
  WriteFile(r / "~Sub" / "kept.doc", "");
  WriteFile(r / "~Sub" / "Deep" / "deep.TXT", "");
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

TEST(ListFolderTree, LeavesOutExactlyHiddenArchivedFilesAndRetestsOnlyWhenAsked) {
  FakeFileSystem fake;
  // And an output of ours being written, whatever its attributes.
  fake.folders["/R/"].files = {
      {"a.txt", 34}, {"b.txt", 2}, {".b.txt.kelvane-Ab12Cd", 32}, {"c.txt", 38}, {"d.txt", 32}};
  // Listed, then gone before the second test.
  fake.vanished.insert("/R/d.txt");
  struct Case {
    bool retest;
    std::vector<std::string> added;
  };
  for (const Case& c :
       {Case{true, {"/R/b.txt", "/R/c.txt"}}, Case{false, {"/R/b.txt", "/R/c.txt", "/R/d.txt"}}}) {
    Listing listing;
    PassFailures untrapped;
    listing.Run("/R", {"*.*", c.retest}, untrapped, fake);
    EXPECT_EQ(listing.list.entries, c.added) << c.retest;
  }
}

// R holds r.txt and the folders A (a.txt, x.txt), B (x.txt, y.txt) and C (c.txt); B's files
// cannot be listed after the walk has found it.
FakeFileSystem TreeWithAnUnlistableFolder() {
  FakeFileSystem fake;
  fake.AddFile("/R", "r.txt");
  fake.Add("/R", "A");
  fake.Add("/R", "B");
  fake.Add("/R", "C");
  fake.AddFile("/R/A", "a.txt");
  fake.AddFile("/R/A", "x.txt");
  fake.AddFile("/R/B", "x.txt");
  fake.AddFile("/R/B", "y.txt");
  fake.AddFile("/R/C", "c.txt");
  fake.folders["/R/B/"].failFileListing = true;
  return fake;
}

TEST(ListFolderTree, UnderATrapAFailedListingIsReportedAndTheNamesBeforeItAreTriedAgain) {
  FakeFileSystem fake = TreeWithAnUnlistableFolder();
  Listing listing;
  ErrorTrap trap(listing.reporter, kPushButton3Location);
  listing.Run("/R", {"*.*", true}, trap, fake);
  // B goes on with A's names, as a failed step keeps its value: only x.txt is in B too.
  EXPECT_EQ(listing.list.entries, (std::vector<std::string>{"/R/r.txt", "/R/A/a.txt", "/R/A/x.txt",
                                                            "/R/B/x.txt", "/R/C/c.txt"}));
  EXPECT_EQ(listing.reporter.Lines(), std::vector<int>{122});
  EXPECT_NE(listing.reporter.messages[0].find(kPushButton3Location), std::string::npos);
}

TEST(ListFolderTree, WithoutATrapAFailureEndsTheListingAndKeepsWhatWasAdded) {
  FakeFileSystem fake = TreeWithAnUnlistableFolder();
  Listing listing;
  PassFailures untrapped;
  EXPECT_THROW(listing.Run("/R", {"*.*", true}, untrapped, fake), Failure);
  EXPECT_EQ(listing.list.entries,
            (std::vector<std::string>{"/R/r.txt", "/R/A/a.txt", "/R/A/x.txt"}));
  EXPECT_TRUE(listing.reporter.messages.empty());
}

}  // namespace
}  // namespace kelvane
