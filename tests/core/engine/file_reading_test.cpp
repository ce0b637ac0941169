/*
 * Checks how files, pipes and standard input are read into bytes, and which paths are refused.
 * FileText is opened, read piece by piece until a read gives 0, rewound for a further reading, and
 * asked at the end through CheckUnchanged whether the file is still the one first read. An empty
 * source reads as the text "empty file", while ReadWholeFile gives empty text for a missing one.
 * ReadAll, ExpectRefused and FifoWriter carry the steps that several tests share.
 */
#include "engine/file_reading.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <vector>
#endif

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "base/error_trap.h"
#include "support/test_support.h"

namespace kelvane {
namespace {

using test::TempDir;
using test::Text;
using test::WriteFile;

TEST(PathExists, TellsWhetherThePathNamesSomething) {
  TempDir dir;
  WriteFile(dir / "a.txt", "x");
  EXPECT_TRUE(PathExists(Text(dir / "a.txt")));
  EXPECT_FALSE(PathExists(Text(dir / "missing.txt")));
  EXPECT_FALSE(PathExists(""));
  // The parent here is a regular file, which the system reports as a different error from a
  // missing name; the answer must still be false.
  EXPECT_FALSE(PathExists(Text(dir / "a.txt" / "below-a-file")));
}

TEST(ReadWholeFile, GivesEveryByteAsItIs) {
  TempDir dir;
  struct Case {
    std::string bytes;
    // Differs from bytes for the file of no bytes, which reads as the words "empty file".
    std::string expected;
  };
  // Holds all 256 byte values, so a reading that translated line ends or stopped at a NUL or a
  // control character would show.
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
    EXPECT_EQ(ReadWholeFile(Text(dir / "f")), c.expected);
  }
}

TEST(ReadWholeFile, MissingFileGivesEmptyTextAndAFolderFails) {
  TempDir dir;
  EXPECT_EQ(ReadWholeFile(Text(dir / "missing")), "");
  EXPECT_THROW(ReadWholeFile(Text(dir.path())), Failure);
}

// Files with holes, FIFOs and sockets: POSIX's own. (A hole-less 2 GiB file on Windows
// would be written in full for the test.)
#ifndef _WIN32
TEST(FileText, ReadsPastTwoGibibytes) {
  // A sparse file: the length and the offsets beyond 2^31 must not wrap.
  TempDir dir;
  const std::filesystem::path path = dir / "big";
  // 2^31 + 6 = 2147483654, so the six bytes written at length - 6 start at offset 2^31, one past
  // the largest signed 32-bit number. Everything before them is a hole that takes no writing.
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
    // Keeps the last six bytes of the latest piece; the min stops the pointer from going before
    // the buffer when a piece is shorter. With full 4 MiB pieces, 512 of them cover the hole and
    // the last piece is exactly the six bytes.
    tail.assign(buffer.data() + n - std::min<std::size_t>(n, 6), std::min<std::size_t>(n, 6));
  }
  EXPECT_EQ(total, length);
  EXPECT_EQ(tail, "a\r\n\r\nb");
  EXPECT_NO_THROW(text.CheckUnchanged());
}

#endif

TEST(FileText, NoticesAFileThatChangedBetweenReadings) {
  TempDir dir;
  WriteFile(dir / "f", "first content");
  FileText text = FileText::Open(Text(dir / "f"));
  char buffer[64];
  while (text.Read(buffer, sizeof buffer) > 0) {
  }
  // The length goes from 13 to 21 bytes. The second reading itself is expected to pass, and the
  // change comes out only at CheckUnchanged.
  WriteFile(dir / "f", "other, longer content");
  text.Rewind();
  while (text.Read(buffer, sizeof buffer) > 0) {
  }
  EXPECT_THROW(text.CheckUnchanged(), Failure);
}

// Opening path fails, saying said.
void ExpectRefused(const std::string& path, const char* said) {
  // Only Failure is caught, so an exception of another type leaves the helper and fails the test
  // by itself.
  try {
    FileText::Open(path);
    ADD_FAILURE() << path << " was read";
  } catch (const Failure& failure) {
    EXPECT_NE(std::string(failure.what()).find(said), std::string::npos) << failure.what();
  }
}

// Starts at the current position and does not rewind, so a caller wanting the text again must call
// Rewind first.
std::string ReadAll(FileText& text) {
  std::string all;
  char buffer[1 << 16];
  while (const std::size_t n = text.Read(buffer, sizeof buffer)) all.append(buffer, n);
  return all;
}

#ifndef _WIN32
// Writes text into the FIFO at path from a thread of its own, as another program would.
class FifoWriter {
 public:
  // Opening a FIFO for writing blocks until a reader opens it, and a text larger than the pipe's
  // buffer blocks until it is drained, so writing on the test's own thread would hang. The thread
  // holds its own path and text, independent of the caller's.
  FifoWriter(const std::filesystem::path& path, std::string text)
      : thread_([path, text = std::move(text)] {
          const int fd = ::open(path.c_str(), O_WRONLY);
          if (fd < 0) return;
          test::WriteAllTo(fd, text);
          ::close(fd);
        }) {}
  // Destroying a std::thread that is still joinable ends the program.
  ~FifoWriter() { thread_.join(); }

 private:
  std::thread thread_;
};

TEST(FileText, ReadsAPipeToItsEndOnceAndGivesItAgainOnEveryReading) {
  TempDir dir;
  const std::filesystem::path fifo = dir / "fifo";
  // Small enough for memory, and past the memory bound into a scratch file.
  for (const std::size_t size : {std::size_t{5}, (std::size_t{8} << 20) + 12345}) {
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string sent(size, 'x');
    // Puts a varying letter at every 997th byte, such as 'j' at 997 (997 % 26 = 9), so that blocks
    // lost or swapped on the way through the scratch file do not compare equal.
    for (std::size_t i = 0; i < size; i += 997) sent[i] = static_cast<char>('a' + i % 26);
    FifoWriter writer(fifo, sent);
    FileText text = FileText::Open(fifo);
    // A pipe has no length to ask for, so an exact size right after Open means it was already read
    // to its end.
    EXPECT_EQ(text.Length(), static_cast<std::int64_t>(size));
    EXPECT_TRUE(ReadAll(text) == sent) << size;  // not printed: megabytes
    text.Rewind();
    EXPECT_TRUE(ReadAll(text) == sent) << size;
    EXPECT_NO_THROW(text.CheckUnchanged());
    // mkfifo fails on a name that exists, so the next size needs it gone.
    std::filesystem::remove(fifo);
  }
}

TEST(FileText, AnEmptyPipeIsAnEmptyFile) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  FifoWriter writer(dir / "fifo", "");
  FileText text = FileText::Open(dir / "fifo");
  EXPECT_EQ(ReadAll(text), "empty file");
}

// Standard input as a stream: what was read is given again until KeepNoMore(); from then
// on it is read once, and a reading after a part went unkept is refused.
TEST(FileText, StandardInputIsKeptUntilItIsToBeReadOnce) {
  struct Case {
    std::size_t size;
    bool readWholeFirst;  // into the scratch file, past the memory bound
  };
  const std::size_t large = (std::size_t{8} << 20) + 12345;
  for (const Case c : {Case{5, false}, Case{large, false}, Case{large, true}}) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // Descriptor 0 belongs to the whole test process; this copy lets it be put back after each
    // case.
    const int saved = ::dup(0);
    ::dup2(ends[0], 0);
    ::close(ends[0]);
    std::string sent(c.size, 'x');
    for (std::size_t i = 0; i < c.size; i += 997) sent[i] = static_cast<char>('a' + i % 26);
    std::thread writer([&] {
      test::WriteAllTo(ends[1], sent);
      ::close(ends[1]);
    });
    {
      FileText text = FileText::OpenStandardInput();
      // The length is unknown while the stream is open and becomes exact once the end has been
      // reached, as checked below.
      EXPECT_EQ(text.Length(), FileText::kUnknownLength);
      if (c.readWholeFirst) {
        EXPECT_TRUE(ReadAll(text) == sent);
      } else {
        char head[1000];
        EXPECT_GT(text.Read(head, sizeof head), 0u);
      }
      text.Rewind();
      text.KeepNoMore();
      // Where only a head was read, this joins the kept bytes to those still in the pipe, with no
      // gap or repeat between them.
      EXPECT_TRUE(ReadAll(text) == sent) << c.size << " " << c.readWholeFirst;
      EXPECT_EQ(text.Length(), static_cast<std::int64_t>(c.size));
      // Rewinding still works if everything was read before KeepNoMore: the whole text, or 5 bytes
      // that fit in the 1000-byte head. Otherwise the large text's remainder went by unkept, and
      // Rewind must throw.
      if (c.readWholeFirst || c.size < 1000) {
        text.Rewind();
        EXPECT_TRUE(ReadAll(text) == sent);
      } else {
        EXPECT_THROW(text.Rewind(), Failure);
      }
    }
    writer.join();
    ::dup2(saved, 0);
    ::close(saved);
  }
}

TEST(FileText, RefusesFoldersDevicesSocketsAndFilesWithoutALength) {
  TempDir dir;
  const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listening, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = (dir / "socket").string();
  // Copies at most one byte less than the array, which was zeroed above, so the path stays
  // NUL-terminated.
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  struct Case {
    std::string path;
    const char* said;
  };
  std::vector<Case> cases = {
      {dir.path().string(), "a folder"},
      {"/dev/null", "a device"},
      {socketPath, "a socket"},
      {"/proc/self/status", "the system's own files"},
  };
  // A file of /sys reports a length (4096) that says nothing of what it holds.
  if (::access("/sys/kernel/uevent_seqnum", R_OK) == 0) {
    // Added only where the file can be read, since not every system offers it.
    cases.push_back({"/sys/kernel/uevent_seqnum", "the system's own files"});
  }
  for (const Case& c : cases) ExpectRefused(c.path, c.said);
  ::close(listening);
}
#else
TEST(FileText, RefusesFoldersAndDevices) {
  TempDir dir;
  struct Case {
    std::string path;
    const char* said;
  };
  // NUL names the null device on Windows, whatever the current folder.
  const Case cases[] = {{Text(dir.path()), "a folder"}, {"NUL", "a device"}};
  for (const Case& c : cases) ExpectRefused(c.path, c.said);
}
#endif

TEST(FileText, AnEmptyFileWrittenWhileItIsReadIsNoticed) {
  TempDir dir;
  WriteFile(dir / "f", "");
  FileText text = FileText::Open(Text(dir / "f"));
  EXPECT_EQ(ReadAll(text), "empty file");
  WriteFile(dir / "f", "written meanwhile");
  // The file had no bytes although ReadAll gave "empty file", so the check has to notice growth
  // from 0 to 17 bytes.
  EXPECT_THROW(text.CheckUnchanged(), Failure);
}

}  // namespace
}  // namespace kelvane
