#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "base/paths.h"
#include "platform/file_system.h"
#include "support/test_support.h"

namespace kelvane {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFile;

TEST(ProgramFolder, IsBesideTheProgramInABuildTreeAndUnderShareWhenInstalled) {
  TempDir prefix;
  fs::create_directories(prefix / "bin");
  fs::create_directories(prefix / "share" / "kelvane" / "Samples");
  platform::FileSystem& native = platform::NativeFileSystem();
  // Installed: nothing of ours beside the program.
  const std::string bin = (prefix / "bin").string();
  const std::string installed = kSeparator == '/' ? "/../share/kelvane" : "\\..\\share\\kelvane";
  EXPECT_EQ(platform::ProgramFolderFor(bin, native), bin + installed);
  EXPECT_TRUE(fs::is_directory(
      platform::PathOf(platform::ProgramFolderFor(bin, native) + kSeparator + "Samples")));
  // A build tree, or a copy in one folder: any one of our files beside it decides.
  for (const char* own : {"HAND-M.CUR", "drag.ico"}) {
    TempDir build;
    WriteFile(build / own, "");
    EXPECT_EQ(platform::ProgramFolderFor(build.path().string(), native), build.path().string());
  }
  TempDir skinned;
  fs::create_directories(skinned / "x");
  WriteFile(skinned / "x" / "o.cjs", "");
  EXPECT_EQ(platform::ProgramFolderFor(skinned.path().string(), native), skinned.path().string());
}

}  // namespace
}  // namespace kelvane
