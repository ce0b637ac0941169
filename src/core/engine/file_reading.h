#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "rewrite/empty_text.h"

namespace kelvane {

// True when the last-modification time of path can be read; never fails.
bool PathExists(const std::string& path) noexcept;

// The whole content of the file, byte for byte; empty text when the path does not exist,
// kEmptyFileText when the file is empty. Throws Failure when it cannot be opened or read.
std::string ReadWholeFile(const std::string& path);

// The content ReadWholeFile gives, read in pieces as often as needed, so that a file of any
// size can be processed in bounded memory. Noticed changes to the file between readings
// make CheckUnchanged() fail.
//
// A plain file is read in place. A pipe (a FIFO, /dev/stdin, <(command)) can be read only
// once: it is read to its end at Open(), kept in memory up to a bound and in a scratch file
// beyond. Standard input that is a pipe or a terminal is read as it is needed instead, kept
// the same way until KeepNoMore(). A file that stays empty gives kEmptyFileText. A folder, a
// device, a socket, the system's own files (under /proc and /sys), and a file that reports
// no length but has content are refused.
class FileText {
 public:
  // Throws Failure when the path does not exist, cannot be opened, or names something
  // that is not read. links: which symbolic links lead to it (InputFile::Links).
  // pipes: false refuses a pipe before anything is read from it (a rewriting in place, which
  // has no file to put back).
  static FileText Open(const std::string& path,
                       platform::InputFile::Links links = platform::InputFile::Links::kAny,
                       bool pipes = true);
  // Standard input: a file is read in place, anything else (a pipe, a terminal) as it comes.
  // Its first piece is waited for, so that an input that ends at once is an empty file.
  static FileText OpenStandardInput();

  // A length larger than any content: standard input's until it has been read to its end.
  static constexpr std::int64_t kUnknownLength = std::int64_t{1} << 62;

  std::size_t Read(char* buffer, std::size_t size);  // 0 at the end of the content
  // Throws Failure after KeepNoMore() once a part of a stream was read and not kept.
  void Rewind();
  // What is read from here on is read only once: a stream's content is no longer kept for
  // another reading, so that a filter runs in bounded memory and writes as it reads.
  void KeepNoMore() { keeping_ = false; }
  // The whole content into out, as it is: a plain file is copied by the system.
  void CopyTo(platform::ReplacementFile& out);
  void CheckUnchanged();
  // From now on a NUL byte read anywhere fails the reading (BinaryText): a text that holds
  // one is binary, and is not rewritten as text. HeldNul() tells whether one was met.
  void RefuseNul() { refuseNul_ = true; }
  bool HeldNul() const { return heldNul_; }
  // The file as it was when opened: what an output replacing it must still find there.
  const platform::FileState& State() const { return state_; }
  platform::FileIdentity Identity() const { return state_.identity; }
  // Whether the file was empty (and reads as kEmptyFileText, the removal loop's words).
  bool Empty() const { return empty_; }
  // The length of the content, kEmptyFileText's for an empty file; kUnknownLength for a
  // stream not yet read to its end.
  std::int64_t Length() const { return length_; }

 private:
  // A pipe's content up to this size stays in memory.
  static constexpr std::size_t kPipeMemory = std::size_t{8} << 20;

  FileText(std::string path, platform::FileState state)
      : path_(std::move(path)), state_(state), length_(state.size) {}
  static FileText FromOpenFile(platform::InputFile file, const std::string& path);
  // Takes a pipe as the content's source and waits for its first piece.
  void StartStream(platform::InputFile pipe);
  // The next bytes of the stream (kept while keeping_), 0 at its end.
  std::size_t ReadStream(char* buffer, std::size_t size);
  void Keep(const char* data, std::size_t size);
  std::size_t ReadKept(char* buffer, std::size_t size);
  std::uint64_t KeptSize() const { return memory_.size() + spoolSize_; }

  std::string path_;
  platform::FileState state_;
  std::int64_t length_;
  std::optional<platform::InputFile> file_;     // a plain file, read in place
  std::optional<platform::InputFile> stream_;   // a pipe not yet read to its end
  std::string memory_;                          // kEmptyFileText, or a pipe's content
  std::optional<platform::ScratchFile> spool_;  // the rest of a pipe's content
  std::uint64_t spoolSize_ = 0;
  bool inPlace_ = false;
  bool atStart_ = true;  // a file read in place: nothing read since it was opened or rewound
  bool atEnd_ = false;   // a file read in place: this reading has reached its end
  bool keeping_ = true;
  bool dropped_ = false;        // a part of the stream was read and not kept
  std::uint64_t position_ = 0;  // in a pipe's content, this reading
  std::uint64_t passBytes_ = 0;
  std::optional<std::uint64_t> completedPassBytes_;
  bool changed_ = false;
  bool empty_ = false;
  bool refuseNul_ = false;
  bool heldNul_ = false;
};

// The failure of a reading that met a NUL byte where RefuseNul() asked it not to.
class BinaryText : public Failure {
 public:
  explicit BinaryText(const std::string& path);
};

}  // namespace kelvane
