#include "engine/file_reading.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "base/error_trap.h"
#include "support/test_support.h"

namespace kelvane {
namespace {

using test::TempDir;
using test::WriteFile;

TEST(PathExists, TellsWhetherThePathNamesSomething) {
  TempDir dir;
  WriteFile(dir / "a.txt", "x");
  EXPECT_TRUE(PathExists(dir / "a.txt"));
  EXPECT_FALSE(PathExists(dir / "missing.txt"));
  EXPECT_FALSE(PathExists(""));
  EXPECT_FALSE(PathExists(dir / "a.txt" / "below-a-file"));
}

TEST(ReadWholeFile, GivesEveryByteAsItIs) {
  TempDir dir;
  struct Case {
    std::string bytes;
    std::string expected;
  };
  std::string allBytes;
  for (int b = 0; b < 256; ++b) allBytes.push_back(static_cast<char>(b));
  const Case cases[] = {
      {"a\r\nb", "a\r\nb"},
      {"\xff\xfe"
       "a\0b\0",
       "\xff\xfe"
       "a\0b\0"},
      {"\xfe", "\xfe"},
      {allBytes, allBytes},
      {"", "empty file"},
  };
  for (const Case& c : cases) {
    WriteFile(dir / "f", c.bytes);
    EXPECT_EQ(ReadWholeFile(dir / "f"), c.expected);
  }
}

TEST(ReadWholeFile, MissingFileGivesEmptyTextAndAFolderFails) {
  TempDir dir;
  EXPECT_EQ(ReadWholeFile(dir / "missing"), "");
  EXPECT_THROW(ReadWholeFile(dir.path()), Failure);
}

TEST(FileText, ReadsPastTwoGibibytes) {
  // A sparse file: the length and the offsets beyond 2^31 must not wrap.
  TempDir dir;
  const std::filesystem::path path = dir / "big";
  const std::int64_t length = (std::int64_t{1} << 31) + 6;
  {
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "a\r\n\r\nb", 6, length - 6), 6);
    ::close(fd);
  }
  FileText text = FileText::Open(path);
  EXPECT_EQ(text.Length(), length);
  std::vector<char> buffer(std::size_t{1} << 22);
  std::int64_t total = 0;
  std::string tail;
  while (const std::size_t n = text.Read(buffer.data(), buffer.size())) {
    total += static_cast<std::int64_t>(n);
    tail.assign(buffer.data() + n - std::min<std::size_t>(n, 6), std::min<std::size_t>(n, 6));
  }
  EXPECT_EQ(total, length);
  EXPECT_EQ(tail, "a\r\n\r\nb");
  EXPECT_NO_THROW(text.CheckUnchanged());
}

TEST(FileText, NoticesAFileThatChangedBetweenReadings) {
  TempDir dir;
  WriteFile(dir / "f", "first content");
  FileText text = FileText::Open(dir / "f");
  char buffer[64];
  while (text.Read(buffer, sizeof buffer) > 0) {
  }
  WriteFile(dir / "f", "other, longer content");
  text.Rewind();
  while (text.Read(buffer, sizeof buffer) > 0) {
  }
  EXPECT_THROW(text.CheckUnchanged(), Failure);
}

}  // namespace
}  // namespace kelvane
