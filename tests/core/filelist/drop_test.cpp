/*
 * Drops paths on an in-memory list and checks which entries appear, in which order, and what is
 * reported. The first test uses real temporary folders; the other two use a fake file system,
 * where attributes and a failing listing can be set at will. Together they show that one bad item
 * costs a single report and does not stop the items dropped after it.
 */
#include "filelist/drop.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_file_system.h"
#include "support/test_support.h"

namespace kelvane {
namespace {

using test::P;

namespace fs = std::filesystem;
using test::RecordingReporter;
using test::TempDir;
using test::WriteFile;

struct Dropped {
  test::MemoryList list;
  std::vector<std::string>& entries = list.entries;
  RecordingReporter reporter;
  // Builds a new NoYield for the call, which lives until DropPaths has returned. Entries and
  // reports stay in the struct, so a second call would add to them.
  void Drop(const std::vector<std::string>& paths,
            platform::FileSystem& fileSystem = platform::NativeFileSystem()) {
    NoYield yield;
    DropPaths(paths, {list, reporter, yield, fileSystem});
  }
};

TEST(Drop, AddsFilesAsDroppedAndFoldersByTheirTreeInDragOrder) {
  TempDir dir;
  const fs::path folder = dir / "Folder";
  fs::create_directories(folder / "Sub");
  fs::create_directories(dir / "Empty");
  // Each folder has just one file that is expected in the list, so the expected order does not
  // depend on how the file system sorts a listing.
  WriteFile(folder / "a.txt", "");
  WriteFile(folder / "~$a.txt", "");
  WriteFile(folder / "Sub" / "b.txt", "");
  WriteFile(dir / "~single.txt", "");
  WriteFile(dir / ".hidden", "");
  const std::string a = (folder / "a.txt").string();
  const std::string b = (folder / "Sub" / "b.txt").string();
  struct Case {
    const char* what;
    std::vector<std::string> dropped;
    std::vector<std::string> added;
  };
  const Case cases[] = {
      {"files exactly, even ~ and hidden ones",
       {(dir / "~single.txt").string(), (dir / ".hidden").string()},
       {(dir / "~single.txt").string(), (dir / ".hidden").string()}},
      {"a folder: its own files, then its subfolders'; no ~ names", {folder.string()}, {a, b}},
      {"a folder with files, where it stood",
       {(dir / ".hidden").string(), folder.string(), (dir / "~single.txt").string()},
       {(dir / ".hidden").string(), a, b, (dir / "~single.txt").string()}},
      {"the same folder twice", {folder.string(), folder.string()}, {a, b, a, b}},
      {"an empty folder", {(dir / "Empty").string()}, {}},
  };
  for (const Case& c : cases) {
    Dropped drop;
    drop.Drop(c.dropped);
    EXPECT_EQ(drop.entries, c.added) << c.what;
    EXPECT_TRUE(drop.reporter.messages.empty()) << c.what;
  }
}

TEST(Drop, LeavesOutHiddenArchivedFilesAndReportsAVanishedItemThenGoesOn) {
  test::FakeFileSystem fake;
  fake.AddFile(P("/D"), "plain.txt");
  // Of the values used here only 34 keeps a file out. 38 contains all the bits of 34 and is still
  // listed, so a mask test in place of a comparison of the whole value would fail here.
  fake.AddFile(P("/D"), "hidden-archived.txt", 34);
  fake.AddFile(P("/D"), "hidden.txt", 2);
  fake.AddFile(P("/D"), "hidden-system-archived.txt", 38);
  Dropped drop;
  drop.Drop({P("/gone.txt"), P("/D")}, fake);
  EXPECT_EQ(drop.entries, (std::vector<std::string>{P("/D/plain.txt"), P("/D/hidden.txt"),
                                                    P("/D/hidden-system-archived.txt")}));
  ASSERT_EQ(drop.reporter.messages.size(), 1u);
  EXPECT_NE(
      drop.reporter.messages[0].find("in Tarnwick2021/08/31.Form1.ListView1_OLEDragDrop at line 0"),
      std::string::npos);
}

TEST(Drop, AFolderThatFailsPartWayEndsItsTreeAndTheDropGoesOn) {
  test::FakeFileSystem fake;
  fake.AddFile(P("/D"), "first.txt");
  fake.Add(P("/D"), "Broken");
  // Stands after Broken so that the absence of later.txt proves the whole tree was given up, not
  // just the one folder.
  fake.Add(P("/D"), "Later");
  fake.AddFile(P("/D/Broken"), "lost.txt");
  fake.AddFile(P("/D/Later"), "later.txt");
  // The folder key ends in a separator, unlike the paths passed to AddFile.
  fake.folders[P("/D/Broken/")].failFileListing = true;
  fake.AddFile(P("/E"), "next.txt");
  Dropped drop;
  drop.Drop({P("/D"), P("/E")}, fake);
  // What came before the failure stays; the rest of D's tree is left; E follows.
  EXPECT_EQ(drop.entries, (std::vector<std::string>{P("/D/first.txt"), P("/E/next.txt")}));
  EXPECT_EQ(drop.reporter.Lines(), std::vector<int>{0});
}

}  // namespace
}  // namespace kelvane
