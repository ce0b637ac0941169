// Sealing an output: the replaced file's owner, permissions and attributes given to it, and
// its content brought to disk before it takes its name.
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "base/error_trap.h"
#include "base/paths.h"
#include "platform/files.h"
#include "platform/linux/linux_support.h"
#include "platform/linux/replacement_linux.h"

namespace kelvane::platform {
namespace linux_api {

namespace {

// The file system types (statfs) of ext2, ext3 and ext4 (they share it) and of XFS.
constexpr long kExtMagic = 0xEF53;
constexpr long kXfsMagic = 0x58465342;

// What an ext file system's journal does for outputs, read once per device.
struct ExtJournal {
  bool ordered = false;     // orders a file's data before the names given to it
  bool fastCommits = true;  // may replay fast commits after a cut (so unless known not to)
};

// The name of the block device a file system's files report (st_dev): "loop0", "sda1".
std::string DeviceName(dev_t device) {
  std::error_code error;
  const std::string block =
      "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
  const std::filesystem::path name = std::filesystem::read_symlink(block, error).filename();
  return error ? std::string() : name.string();
}

// Whether the ext4 file system on device keeps a journal that orders a file's data before
// the names given to it: its mount options, as the system lists them in /proc/fs/ext4, say
// data=ordered or data=journal. ext2, and ext4 made without a journal, list no data= at all
// (and ext2 mounted by its own driver is not listed there): a rename may then reach the disk
// before the data it names. And whether it has fast commits (ext4's feature fast_commit, in
// its superblock): only the device tells, where it may be read (root).
ExtJournal ExtJournalOf(dev_t device) {
  ExtJournal journal;
  const std::string name = DeviceName(device);
  if (name.empty()) return journal;
  std::ifstream options("/proc/fs/ext4/" + name + "/options");
  std::string option;
  while (std::getline(options, option)) {
    if (option == "data=ordered" || option == "data=journal") journal.ordered = true;
    // Without barriers the disk may write the journal's commit before the data.
    if (option == "nobarrier" || option == "barrier=0") {
      journal.ordered = false;
      break;
    }
  }
  // The superblock, 1024 bytes in; its compatible features at 0x5C, fast_commit 0x400.
  std::ifstream superblock("/dev/" + name, std::ios::binary);
  char features[4];
  if (superblock.seekg(1024 + 0x5C) && superblock.read(features, 4)) {
    const unsigned compat =
        static_cast<unsigned char>(features[0]) | static_cast<unsigned char>(features[1]) << 8;
    journal.fastCommits = (compat & 0x400) != 0;
  }
  return journal;
}

const ExtJournal& ExtJournalOfFolder(int folder) {
  static const ExtJournal none{false, false};
  struct stat st {};
  if (::fstat(folder, &st) != 0) return none;
  // Read once per device a run writes to: a mount's journal does not come or go.
  static std::mutex mutex;
  static std::map<dev_t, ExtJournal> known;
  const std::lock_guard lock(mutex);
  const auto [at, added] = known.try_emplace(st.st_dev);
  if (added) at->second = ExtJournalOf(st.st_dev);
  return at->second;
}

}  // namespace

bool JournalKeepsOrder(int folder, long type) {
  if (type == kXfsMagic) return true;  // XFS always logs, in order
  return type == kExtMagic && ExtJournalOfFolder(folder).ordered;
}

std::size_t MostOutputsWaiting(int folder, long type) {
  // ext4 with fast commits: after a power cut, 8 to 13 of 40 images where batches of 256 new
  // files without names waited together failed to mount ("error loading journal") until
  // e2fsck mended them; with batches of 114, 3 of 40; with 49 or fewer, none.
  constexpr std::size_t kFastCommitBatch = 32;
  if (type == kExtMagic && ExtJournalOfFolder(folder).fastCommits) return kFastCommitBatch;
  return static_cast<std::size_t>(-1);
}

}  // namespace linux_api

using linux_api::OpenAtRetrying;
using linux_api::ThrowSystem;

namespace {

bool IsPrivilegedAttribute(std::string_view name) {
  return name.rfind("security.", 0) == 0 || name.rfind("trusted.", 0) == 0;
}

std::string NameOfGroup(unsigned id) {
  std::vector<char> buffer(16384);
  struct group entry {};
  struct group* found = nullptr;
  if (::getgrgid_r(id, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    return found->gr_name;
  }
  return std::to_string(id);
}

std::string OwnerNote(const std::string& path, std::string_view what, const std::string& wanted,
                      const std::string& now) {
  std::string note = "The output \"";
  note.append(DisplayText(path));
  note.append("\" was written, but it could not keep the ");
  note.append(what);
  note.append(" of the file it replaced (");
  note.append(DisplayText(wanted));
  note.append("): it now has ");
  note.append(DisplayText(now));
  note.append(".");
  return note;
}

// The exact extended attributes of the replaced file: those it had copied, those it did not
// have (a default access list the new file took from its folder) taken away.
void KeepExactAttributes(int replaced, const std::string& shown, int output,
                         std::vector<std::string>& notes) {
  std::vector<std::string> kept;
  ssize_t size = ::flistxattr(replaced, nullptr, 0);
  std::vector<char> names(size > 0 ? static_cast<std::size_t>(size) : 0);
  if (size > 0) size = ::flistxattr(replaced, names.data(), names.size());
  std::vector<char> value;
  for (std::size_t at = 0; size > 0 && at < static_cast<std::size_t>(size);) {
    const std::string name(names.data() + at);
    at += name.size() + 1;
    kept.push_back(name);
    ssize_t length = ::fgetxattr(replaced, name.c_str(), nullptr, 0);
    if (length < 0) continue;
    value.resize(static_cast<std::size_t>(length));
    length = ::fgetxattr(replaced, name.c_str(), value.data(), value.size());
    if (length < 0) continue;
    if (::fsetxattr(output, name.c_str(), value.data(), static_cast<std::size_t>(length), 0) != 0) {
      if (IsPrivilegedAttribute(name) && (errno == EPERM || errno == EACCES || errno == ENOTSUP)) {
        continue;
      }
      notes.push_back("The extended attribute " + DisplayText(name) + " of \"" +
                      DisplayText(shown) +
                      "\" could not be kept: " + std::generic_category().message(errno));
    }
  }
  ssize_t ownSize = ::flistxattr(output, nullptr, 0);
  if (ownSize <= 0) return;
  std::vector<char> own(static_cast<std::size_t>(ownSize));
  ownSize = ::flistxattr(output, own.data(), own.size());
  for (std::size_t at = 0; ownSize > 0 && at < static_cast<std::size_t>(ownSize);) {
    const std::string name(own.data() + at);
    at += name.size() + 1;
    // The system's labels (security.*) are the system's to give.
    if (IsPrivilegedAttribute(name) || std::find(kept.begin(), kept.end(), name) != kept.end()) {
      continue;
    }
    if (::fremovexattr(output, name.c_str()) != 0 && errno != ENODATA) {
      notes.push_back("The output \"" + DisplayText(shown) + "\" has the extended attribute " +
                      DisplayText(name) +
                      ", which the file it replaced did not have, and it could not be taken "
                      "away: " +
                      std::generic_category().message(errno));
    }
  }
}

}  // namespace

std::vector<std::string> ReplacementFile::Seal() {
  return Guarded([&] {
    std::vector<std::string> notes;
    sealed_ = true;
    if (replaces_) {
      // Keep the replaced file's owner where we may (only root may give a file away); the
      // permissions come after, since a change of owner clears the set-id bits.
      if (owner_ != ::geteuid() || group_ != ::getegid()) {
        // Failing that, the group alone; what is still not kept is told below.
        if (::fchown(handle_.get(), owner_, group_) != 0 &&
            ::fchown(handle_.get(), -1, group_) != 0) {
        }
      }
      struct stat now {};
      if (::fstat(handle_.get(), &now) == 0) {
        if (now.st_uid != owner_) {
          notes.push_back(OwnerNote(shownPath_, "owner", linux_api::NameOfUser(owner_),
                                    linux_api::NameOfUser(now.st_uid)));
        }
        if (now.st_gid != group_) {
          notes.push_back(
              OwnerNote(shownPath_, "group", NameOfGroup(group_), NameOfGroup(now.st_gid)));
        }
      }
      if (::fchmod(handle_.get(), permissions_) != 0) {
        ThrowSystem("Cannot write output file", shownPath_, errno);
      }
      // The access list last, so that it stands exactly as it was (read from the replaced
      // file, held open since the output was).
      if (replaced_) {
        KeepExactAttributes(replaced_.get(), shownPath_, handle_.get(), notes);
        // Taking an access list away leaves its mask in the group's bits: set them again.
        if (::fchmod(handle_.get(), permissions_) != 0) {
          ThrowSystem("Cannot write output file", shownPath_, errno);
        }
      }
    }
    if (written_ > writtenOut_) {
      (void)::sync_file_range(handle_.get(), static_cast<off_t>(writtenOut_), 0,
                              SYNC_FILE_RANGE_WRITE);
      writtenOut_ = written_;
    }
    return notes;
  });
}

void ReplacementFile::FlushToDisk() {
  if (placed_) return;  // put in place already, flushed on the way
  Guarded([&] {
    // ext4 and XFS journal their changes in the order they are made, and the content's
    // written-out state (its blocks, its length) is journaled before its writing out ends:
    // once that has ended, the name it takes after cannot reach the disk without it. The
    // folder's flush after the renames (FlushFolders) then makes a whole batch durable with
    // one commit of the journal, where a flush of each file costs one each. Elsewhere
    // (btrfs keeps a file's extents apart from its name until its own flush) each file is
    // flushed.
    if (orderedJournal_) {
      constexpr unsigned kWaitForAll =
          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
      if (::sync_file_range(handle_.get(), 0, 0, kWaitForAll) == 0) return;
      if (errno != ENOSYS && errno != EINVAL && errno != ESPIPE) {
        ThrowSystem("Cannot write output file", shownPath_, errno);
      }
    }
    if (::fsync(handle_.get()) != 0) ThrowSystem("Cannot write output file", shownPath_, errno);
  });
}

}  // namespace kelvane::platform
