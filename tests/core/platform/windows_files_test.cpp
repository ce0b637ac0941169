// What only a real Windows file system shows: attribute words, drive roots, the ANSI code
// page and long paths.
#include <windows.h>
#undef Yield  // an old macro of windows.h's, which would rewrite YieldPort's method

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/paths.h"
#include "engine/file_reading.h"
#include "engine/remove_all_line_break.h"
#include "filelist/drop.h"
#include "folders/add_all.h"
#include "folders/folder_walk.h"
#include "folders/name_rules.h"
#include "support/test_support.h"

namespace kelvane {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RecordingReporter;
using test::TempDir;
using test::TestPath;
using test::Text;
using test::WriteFile;

// The folder bit is left out, because the system keeps it by itself and `SetFileAttributesW`
// cannot change it.
constexpr DWORD kHiddenSystem = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
constexpr DWORD kHiddenArchive = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;

// Replaces the whole attribute word rather than adding to it. It returns nothing because
// `ASSERT_TRUE` needs a void function; a failure ends this helper and marks the test as failed.
void SetAttributes(const fs::path& path, DWORD attributes) {
  ASSERT_TRUE(::SetFileAttributesW(path.c_str(), attributes)) << Text(path);
}

// Folder lists hold their entries with a closing separator, so expected entries are built the same
// way.
std::string Slash(const fs::path& folder) { return Text(folder) + kSeparator; }

// The list starts with the root alone and `ListSubfolders` adds what it finds to it, so the root
// stays first in the result. Messages gather in the caller's reporter.
FolderList Walk(const std::string& root, RecordingReporter& reporter, bool recurse = true) {
  FolderList folders{root};
  NoYield yield;
  ListSubfolders(folders, recurse, {reporter, yield, platform::NativeFileSystem()});
  return folders;
}

TEST(WindowsFiles, AttributeWordsAreTheSystemsOwn) {
  TempDir dir;
  fs::create_directory(dir / "HS");
  WriteFile(dir / "h.txt", "");
  SetAttributes(dir / "HS", kHiddenSystem);
  SetAttributes(dir / "h.txt", kHiddenArchive);
  platform::FileSystem& native = platform::NativeFileSystem();
  EXPECT_EQ(native.AttributeWord(dir / "HS"), platform::kHiddenSystemFolder);
  EXPECT_EQ(native.AttributeWord(dir / "h.txt"), platform::kHiddenArchiveFile);
}

TEST(WindowsFiles, AHiddenSystemFolderIsNotWalked) {
  TempDir dir;
  const TestPath r = dir / "R";
  fs::create_directories(r / "Plain" / "below");
  // The folder below carries no attributes of its own. It has to be missing from the result
  // because its parent is not entered.
  fs::create_directories(r / "HS" / "below");
  SetAttributes(r / "HS", kHiddenSystem);
  RecordingReporter reporter;
  EXPECT_EQ(Walk(Slash(r), reporter),
            (FolderList{Slash(r), Slash(r / "Plain"), Slash(r / "Plain" / "below")}));
  EXPECT_TRUE(reporter.messages.empty());
}

TEST(WindowsFiles, AHiddenArchivedFileIsLeftOutByAddAllAndByAFolderArgument) {
  TempDir dir;
  const TestPath r = dir / "R";
  fs::create_directories(r / "Sub");
  WriteFile(r / "shown.txt", "");
  WriteFile(r / "hidden.txt", "");
  WriteFile(r / "Sub" / "deep.txt", "");
  WriteFile(r / "Sub" / "hidden-too.txt", "");
  SetAttributes(r / "hidden.txt", kHiddenArchive);
  SetAttributes(r / "Sub" / "hidden-too.txt", kHiddenArchive);
  // Files of the folder itself come before those of its subfolder, in both ways of adding.
  const std::vector<std::string> expected = {Text(r / "shown.txt"), Text(r / "Sub" / "deep.txt")};

  test::ScriptedDialogs dialogs;
  test::MemorySettings settings;
  test::MemoryList list;
  test::FakeWindow window;
  RecordingReporter reporter;
  NoYield yield;
  std::string lastFolder;
  // The dialogs are scripted: the extension and the folder have to be set before the call that
  // asks for them.
  dialogs.nextAnswer = "txt";
  dialogs.nextFolder = r;
  AddAllInFolder(
      {dialogs, settings, list, window, reporter, yield, platform::NativeFileSystem(), lastFolder});
  EXPECT_EQ(list.entries, expected);

  // A list of its own, so that entries from the first way cannot pass for entries of the second.
  // The same tree must give the same result.
  test::MemoryList dropped;
  DropPaths({r}, {dropped, reporter, yield, platform::NativeFileSystem()});
  EXPECT_EQ(dropped.entries, expected);
  EXPECT_TRUE(reporter.messages.empty());
}

TEST(WindowsFiles, DriveAndShareRootsAreRoots) {
  struct Case {
    const char* path;
    bool root;
  };
  // A drive is a root with or without a closing slash of either kind. A share needs both server
  // and share name: "\\\\server\\share" is a root, the server alone is not, nor is a folder below
  // the share.
  const Case cases[] = {
      {"C:\\", true},
      {"C:", true},
      {"d:/", true},
      {"\\\\server\\share", true},
      {"\\\\server\\share\\", true},
      {"//server/share/", true},
      {"C:\\Windows", false},
      {"\\\\server\\share\\folder", false},
      {"\\\\server", false},
      {"\\\\server\\", false},
      {"\\", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::NativeFileSystem().IsDriveRoot(c.path), c.root) << c.path;
  }
}

TEST(WindowsFiles, AWalkFromADriveRootTakesItsFolders) {
  RecordingReporter reporter;
  wchar_t windowsFolder[MAX_PATH];
  // The result is the length without the terminator, and 0 on failure. More than 3 characters
  // means there is a folder after "C:\".
  ASSERT_GT(::GetWindowsDirectoryW(windowsFolder, MAX_PATH), 3u);
  const std::string root = Text(fs::path(windowsFolder).root_path());  // "C:\"
  ASSERT_TRUE(platform::NativeFileSystem().IsDriveRoot(root)) << root;
  // Without recursion, so the walk lists the root's direct subfolders and does not go through the
  // whole drive.
  const FolderList folders = Walk(root, reporter, /*recurse=*/false);
  ASSERT_FALSE(folders.empty());
  EXPECT_EQ(folders.front(), root);
  // The system may report the folder in other letter case than the walk finds on disk, so both
  // sides are folded before they are compared.
  const std::string expected = platform::CaseFolded(Text(windowsFolder) + kSeparator);
  EXPECT_TRUE(std::any_of(folders.begin(), folders.end(), [&](const std::string& folder) {
    return platform::CaseFolded(folder) == expected;
  })) << expected;
  EXPECT_TRUE(reporter.messages.empty());
}

TEST(WindowsFiles, NamesOutsideTheCodePageAreRefusedByTheWalkButProcessedAsFiles) {
  // The expectations depend on which characters the active code page holds: 1252 has the accented
  // e but no Greek capital omega.
  if (::GetACP() != 1252) GTEST_SKIP() << "written for the Western code page, 1252";
  EXPECT_FALSE(HasUnsafeNameChar("caf\xc3\xa9"));      // in the code page
  EXPECT_TRUE(HasUnsafeNameChar("\xce\xa9mega"));      // a Greek capital: not in it
  EXPECT_TRUE(HasUnsafeNameChar("\xe2\x82\xac"));      // the euro sign: at 128
  EXPECT_TRUE(HasUnsafeNameChar("\xf0\x9f\x99\x82"));  // outside the basic plane

  TempDir dir;
  const TestPath r = dir / "R";
  const std::string greek = "\xce\xa9mega";
  fs::create_directories(r / greek);
  fs::create_directories(r / "caf\xc3\xa9");
  RecordingReporter reporter;
  // The Greek folder is left out and the accented one kept. That the walk said nothing about it is
  // covered by the reporter check further down.
  EXPECT_EQ(Walk(Slash(r), reporter), (FolderList{Slash(r), Slash(r / "caf\xc3\xa9")}));

  // The same name given as a file: found and rewritten.
  WriteFile(r / greek / (greek + ".txt"), "a\r\n\r\nb");
  // Both names lie outside what the walk accepts, the input by its omega and the output by its
  // euro sign, yet a file named directly is processed. "a", two line breaks and "b" become "ab".
  RemoveAllLineBreak(r / greek / (greek + ".txt"), r / ("\xe2\x82\xac " + greek + ".txt"),
                     RemovalMode::kRemoveBreaks, reporter);
  EXPECT_TRUE(reporter.messages.empty());
  EXPECT_EQ(ReadFile(r / ("\xe2\x82\xac " + greek + ".txt")), "ab");
}

TEST(WindowsFiles, AFileWhosePathPassesTheClassicLimitIsProcessed) {
  TempDir dir;
  TestPath folder = dir.path();
  while (Text(folder).size() < 300) folder = folder / std::string(60, 'd');
  // Made through the "\\?\" form, which has no length limit on any Windows.
  const std::wstring extended = L"\\\\?\\" + static_cast<const fs::path&>(folder).native();
  // "\\?\C:\" takes positions 0 to 6, so the search from 7 finds the end of the first folder below
  // the drive. Each pass creates one more level. Folders that already exist make the call fail,
  // which does no harm, so success is checked at the last level alone.
  for (std::size_t at = extended.find(L'\\', 7); at != std::wstring::npos;
       at = extended.find(L'\\', at + 1)) {
    ::CreateDirectoryW(extended.substr(0, at).c_str(), nullptr);
  }
  ASSERT_TRUE(::CreateDirectoryW(extended.c_str(), nullptr) ||
              ::GetLastError() == ERROR_ALREADY_EXISTS);
  const std::string input = Text(folder / "in.txt");
  const std::string output = Text(folder / "out.txt");
  // 260 is `MAX_PATH`, the classic limit the test has to pass.
  ASSERT_GT(input.size(), 260u);
  const HANDLE file = ::CreateFileW((extended + L"\\in.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ::WriteFile(file, "x\r\n\r\ny", 6, &written, nullptr);
  ::CloseHandle(file);

  RecordingReporter reporter;
  // Has to come before the next call, which rewrites the input in place. Here the two line breaks
  // become two spaces, "x  y".
  RemoveAllLineBreak(input, output, RemovalMode::kBreaksToSpaces, reporter);
  EXPECT_TRUE(reporter.messages.empty());
  // Input and output are the same long path, so the file is replaced by its own result: two line
  // breaks collapse into one.
  RemoveAllLineBreak(input, input, RemovalMode::kCollapseBreaks, reporter);
  EXPECT_TRUE(reporter.messages.empty());
  EXPECT_EQ(ReadWholeFile(output), "x  y");
  EXPECT_EQ(ReadWholeFile(input), "x\r\ny");
}

}  // namespace
}  // namespace kelvane
