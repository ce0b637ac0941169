#pragma once
// What the steps of an output (opening, sealing, putting in place) share on Linux.
#include <cstddef>
#include <string>
#include <string_view>

namespace kelvane::platform::linux_api {

inline constexpr std::string_view kCannotOpen = "Cannot open output file";

// Files without a name need the system's view of open files to be given one at the end;
// a test can ask for named temporary files, the way taken where the system has neither.
bool UnnamedFilesAvailable();

// A name for a file beside the file named target: prefix, target, infix and six random
// characters. A long target is cut, never inside a UTF-8 character: a file system that keeps
// names as characters (exFAT) would refuse the name.
std::string NameBeside(const std::string& target, std::string_view prefix, std::string_view infix);

// The name of a temporary file beside target: ".NAME.kelvane-" and six random characters.
std::string TemporaryNameFor(const std::string& target);

// Whether the file system of the folder held open journals its changes in the order they
// are made, a file's written-out data before a name given to it after (type: its statfs
// type): an output written out is then as good as flushed before its rename.
bool JournalKeepsOrder(int folder, long type);

// How many outputs may wait together to be put in place on the file system of the folder
// held open (type: its statfs type): as many as a run likes, but on ext4 with fast commits,
// whose journal may fail to load after a cut where many files without names were open.
std::size_t MostOutputsWaiting(int folder, long type);

// Flushes the folder held open (O_PATH) to disk.
void FlushFolder(int folder);

// The immutable and append-only marks (chattr +i, +a) of name in folder ("" for the folder
// itself), as far as the file system tells them.
struct Marks {
  bool immutable = false;
  bool appendOnly = false;
};
Marks MarksOf(int folder, const char* name);

// Why the user cannot make files in the folder held open, in words, or nothing.
std::string WhyNoFilesIn(int folder, const std::string& shown);

// The refusal of an output whose folder lets files be added but none removed or renamed: a
// replacement (or a named temporary file) would stay there for good.
[[noreturn]] void RefuseAppendOnlyFolder(std::string_view what, const std::string& path,
                                         const std::string& folderPath);

// The failure of an output at path for a system error, with its cause in words where the
// error alone says little ("Operation not permitted").
[[noreturn]] void ThrowOutputError(std::string_view what, const std::string& path, int folder,
                                   const std::string& folderPath, int error);

}  // namespace kelvane::platform::linux_api
