// What the platform layer decides the same way on every system.
#include <cstdint>
#include <memory>
#include <utility>

#include "base/paths.h"
#include "base/scratch.h"
#include "platform/file_system.h"
#include "platform/files.h"

namespace kelvane::platform {

// The length test comes first: it keeps the subtractions from wrapping and substr from throwing on
// a short name. The shortest match has 17 characters: a dot, one of the output's name, 9 for the
// mark and 6 at the end. In ".a.kelvane-x1y2z3" the mark is looked for at 17 - 6 - 9 = 2. What the
// last six characters are is not checked.
bool IsTemporaryFileName(std::string_view name) {
  constexpr std::string_view kMark = ".kelvane-";
  constexpr std::size_t kRandom = 6;
  return name.size() >= 1 + 1 + kMark.size() + kRandom && name.front() == '.' &&
         name.substr(name.size() - kRandom - kMark.size(), kMark.size()) == kMark;
}

std::string ProgramFolderFor(const std::string& executableFolder, FileSystem& fileSystem) {
  const std::string skin = std::string("x") + kSeparator + "o.cjs";
  // One readable entry is enough, tried in this order. A PathFailure of either sort, access denied
  // included, counts as absent; other exceptions pass to the caller.
  for (const std::string& own :
       {skin, std::string("HAND-M.CUR"), std::string("drag.ico"), std::string("Samples")}) {
    try {
      fileSystem.AttributeWord(executableFolder + kSeparator + own);
      return executableFolder;
    } catch (const PathFailure&) {
      // not here
    }
  }
  // "/opt/k/bin" gives "/opt/k/bin/../share/kelvane". The ".." stays in the text, and whether the
  // folder exists is not checked here.
  std::string installed = executableFolder;
  for (const char* part : {"..", "share", "kelvane"}) installed.append(1, kSeparator).append(part);
  return installed;
}

// The source is left with slot_ at -1 and done_ true, since its destructor still calls Discard and
// the output now belongs to the new object.
ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : handle_(std::move(other.handle_)),
      folder_(std::move(other.folder_)),
      replaced_(std::move(other.replaced_)),
      madeIn_(std::move(other.madeIn_)),
      shownPath_(std::move(other.shownPath_)),
      targetPath_(std::move(other.targetPath_)),
      targetName_(std::move(other.targetName_)),
      temporaryPath_(std::move(other.temporaryPath_)),
      slot_(std::exchange(other.slot_, -1)),
      replaces_(other.replaces_),
      fuse_(other.fuse_),
      orderedJournal_(other.orderedJournal_),
      mostWaiting_(other.mostWaiting_),
      written_(other.written_),
      writtenOut_(other.writtenOut_),
      target_(other.target_),
      permissions_(other.permissions_),
      owner_(other.owner_),
      group_(other.group_),
      sealed_(other.sealed_),
      placed_(other.placed_),
      done_(std::exchange(other.done_, true))
#ifndef _WIN32
      ,
      lease_(other.lease_),
      outputWatch_(std::move(other.outputWatch_)),
      replacedAt_(std::move(other.replacedAt_))
#endif
{
  other.madeIn_.clear();
}

// A destructor has nobody to give Discard's text to, so a caller who wants to name a leftover file
// calls Discard first.
ReplacementFile::~ReplacementFile() { (void)Discard(); }

void ReplacementFile::CheckTargetUnchanged(const FileState& expected) const {
  if (TargetIsAsExpected(expected)) return;
  std::string shown(1, '"');
  shown += DisplayText(shownPath_);
  shown += '"';
  // This looks at the path again after the comparison, so it describes what is there now, which
  // may differ from what failed the test.
  const std::string there = WhatIsThere();
  std::string message;
  if (!replaces_) {
    // For a new output expected plays no part in the wording: anything at the path is a conflict.
    message = "Something appeared at " + shown + " while its output was written: " + there +
              " is there now.";
  } else if (there == "nothing") {
    // The word must match what WhatIsThere returns for an empty path.
    message = shown + " changed while its output was written: it is gone.";
  } else {
    message = shown +
              " changed while its output was written (another program saved it?): " + there +
              " is there now.";
  }
  throw Failure(message +
                " The output was not put in its place, and what is there is kept as it is.");
}

std::vector<std::string> ReplacementFile::Commit(const FileState& expected) {
  // The notes reach the caller only when every later step succeeds; a throw loses them.
  std::vector<std::string> notes = Seal();
  FlushToDisk();
  PutInPlace(expected);
  FolderFlushes folders;
  // This only hands the folders over; FlushAll does the flushing, so it must follow.
  FlushFolders(folders);
  folders.FlushAll();
  return notes;
}

}  // namespace kelvane::platform

namespace kelvane {
namespace {

// A rewriting's scratch storage on a desktop: a file that is gone once closed.
class ScratchOnDisk final : public Scratch {
 public:
  ScratchOnDisk() : file_(platform::ScratchFile::Create()) {}
  void Write(const char* data, std::size_t size) override { file_.Write(data, size); }
  void Rewind() override { file_.Rewind(); }
  std::size_t Read(char* buffer, std::size_t size) override { return file_.Read(buffer, size); }
  void WriteAt(std::uint64_t offset, const char* data, std::size_t size) override {
    file_.WriteAt(offset, data, size);
  }
  void ReadAt(std::uint64_t offset, char* buffer, std::size_t size) override {
    file_.ReadAt(offset, buffer, size);
  }

 private:
  platform::ScratchFile file_;
};

class ScratchFilesStore final : public ScratchStore {
 public:
  std::unique_ptr<Scratch> Open() override { return std::make_unique<ScratchOnDisk>(); }
};

}  // namespace

ScratchStore& platform::ScratchFiles() {
  static ScratchFilesStore store;
  return store;
}

}  // namespace kelvane
