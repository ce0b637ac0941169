#include "engine/file_reading.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <vector>

#include "base/error_trap.h"
#include "base/paths.h"

namespace kelvane {

// The catch-all keeps the noexcept promise, so false also covers a path that exists but cannot be
// looked at.
bool PathExists(const std::string& path) noexcept {
  if (path.empty()) return false;
  try {
    (void)platform::StatPath(path);  // its state holds the time of the last change
    return true;
  } catch (...) {
    return false;
  }
}

// A path that disappears between this check and Open throws Failure instead of giving empty text.
std::string ReadWholeFile(const std::string& path) {
  if (!PathExists(path)) return {};
  FileText text = FileText::Open(path);
  std::string content;
  // Open has drained a pipe by now, so Length() is a real size here and not kUnknownLength, which
  // would ask for 2^62 bytes.
  if (text.Length() > 0) content.reserve(static_cast<std::size_t>(text.Length()));
  char buffer[1 << 16];
  while (const std::size_t n = text.Read(buffer, sizeof buffer)) content.append(buffer, n);
  return content;
}

namespace {

std::string HoldsNul(const std::string& path) {
  std::string text(1, '"');  // not a string sum, which GCC 12 warns about
  return text.append(DisplayText(path))
      .append(
          "\" holds NUL bytes: it is binary, not text, and was left as it was "
          "(--include-binary rewrites it all the same).");
}

}  // namespace

BinaryText::BinaryText(const std::string& path) : Failure(HoldsNul(path)) {}

namespace {

[[noreturn]] void RefusePipeInPlace(const std::string& shown) {
  throw Failure("Cannot rewrite \"" + shown +
                "\" in place: it is a pipe, not a file, and what is read from a pipe is "
                "gone from it. Nothing was read.");
}

}  // namespace

FileText FileText::Open(const std::string& path, platform::InputFile::Links links, bool pipes) {
  const std::string shown = DisplayText(path);
  platform::FileState state;
  try {
    state = platform::StatPath(path);
  } catch (const platform::MissingPath&) {
    throw Failure("File not found: \"" + shown + "\"");
  }  // any other failure says why it cannot be looked at (a path too long, access refused)
  // The kind is judged before opening, so each refusal names what the path is. FromOpenFile judges
  // it again on the open handle, because the path may lead elsewhere by then.
  switch (state.kind) {
    case platform::FileKind::kFile:
      break;
    case platform::FileKind::kPipe:
      if (!pipes) RefusePipeInPlace(shown);
      break;
    case platform::FileKind::kFolder:
      throw Failure("Cannot read \"" + shown + "\": it is a folder, not a file");
    case platform::FileKind::kDevice:
      throw Failure("Cannot read \"" + shown + "\": it is a device, not a file");
    case platform::FileKind::kSocket:
      throw Failure("Cannot read \"" + shown + "\": it is a socket, not a file");
    case platform::FileKind::kOther:
      throw Failure("Cannot read \"" + shown + "\": it is not a file");
  }
  platform::InputFile file =
      platform::InputFile::Open(path, platform::InputFile::kWriterWait, links);
  // One swapped in since it was looked at is not read either.
  if (!pipes && file.State().kind == platform::FileKind::kPipe) RefusePipeInPlace(shown);
  return FromOpenFile(std::move(file), path);
}

FileText FileText::OpenStandardInput() {
  platform::InputFile input = platform::InputFile::StandardInput();
  const platform::FileState state = input.State();
  if (state.kind == platform::FileKind::kFolder) {
    throw Failure("Cannot read standard input: it is a folder, not a file");
  }
  if (state.kind == platform::FileKind::kFile)
    return FromOpenFile(std::move(input), "standard input");
  FileText text("standard input", state);
  text.StartStream(std::move(input));
  return text;
}

FileText FileText::FromOpenFile(platform::InputFile file, const std::string& path) {
  const std::string shown = DisplayText(path);
  FileText text(path, file.State());
  if (text.state_.kind == platform::FileKind::kPipe) {
    // Read to its end now: a FIFO's writer is done with it before anything is written.
    text.StartStream(std::move(file));
    std::vector<char> buffer(std::size_t{1} << 16);
    // The buffer is only a landing place: keeping_ is still true, so ReadStream stores each piece.
    // position_ stays 0, and the first Read starts with the first kept byte.
    while (text.stream_ && text.ReadStream(buffer.data(), buffer.size()) > 0) {
    }
    return text;
  }
  if (text.state_.kind != platform::FileKind::kFile) {
    throw Failure("Cannot read \"" + shown + "\": it changed into something else while opened");
  }
  if (text.state_.size == 0) {
    // Empty when looked at; whether it still is shows when reading.
    char first;
    if (file.Read(&first, 1) == 0) {
      // inPlace_ stays false, so Read serves this text through ReadKept. state_.size remains 0
      // while length_ is the text's size; CheckUnchanged compares the former.
      text.memory_ = kEmptyFileText;
      text.length_ = static_cast<std::int64_t>(kEmptyFileText.size());
      text.empty_ = true;
      text.file_.emplace(std::move(file));  // kept, to notice a write before the end
      return text;
    }
    const platform::FileState now = file.State();
    if (now.size == 0) {
      throw Failure("Cannot read \"" + shown +
                    "\": it reports no length but has content, as the system's own files "
                    "(under /proc or /sys) do; it is not read");
    }
    // Written since it was looked at: read it as it is now.
    file.Rewind();
    // The later state becomes the reference; with the old one, CheckUnchanged would take this
    // growth for a change during reading.
    text.state_ = now;
    text.length_ = now.size;
  }
  text.inPlace_ = true;
  text.file_.emplace(std::move(file));
  return text;
}

// length_ is set before the first ReadStream, which replaces it if the stream ends at once. The
// empty text's length must in turn come after that call.
void FileText::StartStream(platform::InputFile pipe) {
  stream_.emplace(std::move(pipe));
  length_ = kUnknownLength;
  std::vector<char> first(std::size_t{1} << 16);
  if (ReadStream(first.data(), first.size()) == 0) {
    memory_ = kEmptyFileText;
    length_ = static_cast<std::int64_t>(kEmptyFileText.size());
    empty_ = true;
  }
}

std::size_t FileText::ReadStream(char* buffer, std::size_t size) {
  const std::size_t n = stream_->Read(buffer, size);
  if (n == 0) {
    stream_.reset();
    // With dropped bytes, KeptSize() is too small, but position_ has counted every piece. With 100
    // bytes kept and 50 dropped, the length is 150.
    length_ = static_cast<std::int64_t>(dropped_ ? position_ : KeptSize());
  } else if (keeping_) {
    Keep(buffer, n);
  } else {
    dropped_ = true;
  }
  return n;
}

// Fills memory_ to kPipeMemory before anything goes to spool_, so memory_ no longer grows once the
// spool is in use and ReadKept can subtract its size to find a spool offset. With 8 bytes of room
// left, a piece of 65,536 puts 8 in memory and 65,528 in the spool.
void FileText::Keep(const char* data, std::size_t size) {
  const std::size_t inMemory = std::min(size, kPipeMemory - std::min(kPipeMemory, memory_.size()));
  memory_.append(data, inMemory);
  if (inMemory == size) return;
  if (!spool_) spool_.emplace(platform::ScratchFile::Create());
  spool_->WriteAt(spoolSize_, data + inMemory, size - inMemory);
  spoolSize_ += size - inMemory;
}

// One call may cross from memory to spool. With memory_ full at 8,388,608 bytes, position_ at
// 8,388,600 and size 100, it copies 8 bytes, then reads up to 92 from spool offset 0.
std::size_t FileText::ReadKept(char* buffer, std::size_t size) {
  std::size_t n = 0;
  if (position_ < memory_.size()) {
    n = std::min(size, memory_.size() - static_cast<std::size_t>(position_));
    std::memcpy(buffer, memory_.data() + position_, n);
  }
  const std::uint64_t at = position_ + n;
  if (n < size && at >= memory_.size() && at < KeptSize()) {
    const std::size_t more =
        static_cast<std::size_t>(std::min<std::uint64_t>(size - n, KeptSize() - at));
    spool_->ReadAt(at - memory_.size(), buffer + n, more);
    n += more;
  }
  position_ += n;
  return n;
}

std::size_t FileText::Read(char* buffer, std::size_t size) {
  std::size_t n;
  if (inPlace_) {
    // A file's reading stops short only at its end: asking again would cost a system call
    // for nothing (a file that grew since is told by CheckUnchanged).
    n = atEnd_ ? 0 : file_->Read(buffer, size);
    atEnd_ = n < size;
    atStart_ = atStart_ && n == 0;
  } else {
    n = ReadKept(buffer, size);
    // Past what is kept, the stream itself goes on.
    if (n == 0 && stream_ && position_ >= KeptSize()) {
      // ReadStream may have just kept these bytes, so position_ must move past them, or the next
      // Read would give them out again.
      n = ReadStream(buffer, size);
      position_ += n;
    }
  }
  passBytes_ += n;
  if (refuseNul_ && n > 0 && std::memchr(buffer, 0, n) != nullptr) {
    heldNul_ = true;
    throw BinaryText(path_);
  }
  // Only readings that reach the end are compared: 1,000 bytes in one and 990 in the next sets
  // changed_. A request for 0 bytes says nothing about the end, hence the test of size.
  if (n == 0 && size > 0) {
    if (completedPassBytes_ && *completedPassBytes_ != passBytes_) changed_ = true;
    completedPassBytes_ = passBytes_;
  }
  return n;
}

// completedPassBytes_ is left alone, since the next full reading is measured against it. After
// KeepNoMore() this still works until a new piece of the stream has been read.
void FileText::Rewind() {
  if (dropped_) throw Failure("Cannot read \"" + DisplayText(path_) + "\" again: it was read once");
  if (inPlace_ && !atStart_) file_->Rewind();
  atStart_ = true;
  atEnd_ = false;
  position_ = 0;
  passBytes_ = 0;
}

// The direct copy bypasses Read, so it neither counts towards a pass nor looks for NUL bytes. Kept
// content goes through Read from its start, which fails if part of it was dropped.
void FileText::CopyTo(platform::ReplacementFile& out) {
  if (inPlace_) {
    out.CopyFrom(*file_);
    atStart_ = false;  // the copy may have moved the file's position
    return;
  }
  Rewind();
  std::vector<char> buffer(std::size_t{1} << 16);
  while (const std::size_t n = Read(buffer.data(), buffer.size())) out.Write(buffer.data(), n);
}

// A stream has no file_ to look at again, so for it only differing pass lengths count. changed_ is
// never reset: once a change is noticed, every later call throws.
void FileText::CheckUnchanged() {
  if (file_) {
    const platform::FileState now = file_->State();
    if (now.size != state_.size || now.modified != state_.modified) changed_ = true;
  }
  if (changed_) {
    throw Failure("The file \"" + DisplayText(path_) +
                  "\" changed while it was being read; its output was not written.");
  }
}

}  // namespace kelvane
