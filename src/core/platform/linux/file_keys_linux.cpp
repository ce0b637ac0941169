// What file a path reaches, whatever its spelling.
#include <dirent.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cwctype>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/paths.h"
#include "platform/files.h"
#include "platform/linux/linux_support.h"

namespace kelvane::platform {

namespace linux_api {

// Lowers letters through a C.UTF-8 locale of its own, so the process's locale has no say. Where
// that locale cannot be made, only A to Z are lowered; a byte of length 0 is copied as it is.
std::string Folded(std::string_view text) {
  static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  std::string folded;
  folded.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Character character = Utf8CharacterAt(text, i);
    if (character.length == 0) {
      folded.push_back(text[i++]);
    } else if (character.length == 1 || utf8 == static_cast<locale_t>(0)) {
      const char32_t code = character.code;
      folded.append(text, i, static_cast<std::size_t>(character.length));
      if (code >= 'A' && code <= 'Z') folded.back() = static_cast<char>(code + 32);
      i += static_cast<std::size_t>(character.length);
    } else {
      AppendUtf8(folded,
                 static_cast<char32_t>(::towlower_l(static_cast<wint_t>(character.code), utf8)));
      i += static_cast<std::size_t>(character.length);
    }
  }
  return folded;
}

}  // namespace linux_api

namespace {

using linux_api::kFuseMagic;
constexpr int kMostLinks = 40;

// A mount's place: the folder it shows, and which folder of its file system that is (not
// its root for a bind mount).
struct Mount {
  std::string root;
  std::string point;
};

// "\040" and the like, as the system writes spaces and other bytes in its mount table.
std::string Unescaped(const std::string& text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Three octal digits must follow: in "a\040b" the 040 is 32, a space, and i skips to the last
    // digit. Any other backslash is copied as it stands.
    if (text[i] == '\\' && i + 3 < text.size()) {
      const std::string digits = text.substr(i + 1, 3);
      if (digits.find_first_not_of("01234567") == std::string::npos) {
        plain.push_back(static_cast<char>(std::stoi(digits, nullptr, 8)));
        i += 3;
        continue;
      }
    }
    plain.push_back(text[i]);
  }
  return plain;
}

// Keyed by device, with several entries for one device when it is mounted in more than one place.
std::multimap<dev_t, Mount> ReadMounts() {
  std::multimap<dev_t, Mount> mounts;
  std::ifstream table("/proc/self/mountinfo");
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string id, parent, numbers, root, point;
    if (!(fields >> id >> parent >> numbers >> root >> point)) continue;
    const std::size_t colon = numbers.find(':');
    if (colon == std::string::npos) continue;
    const dev_t device = makedev(static_cast<unsigned>(std::stoul(numbers.substr(0, colon))),
                                 static_cast<unsigned>(std::stoul(numbers.substr(colon + 1))));
    mounts.emplace(device, Mount{Unescaped(root), Unescaped(point)});
  }
  return mounts;
}

// The character after the prefix must end a name: "/mnt/ab" starts with "/mnt/a" but is not below
// it. A folder counts as below itself.
bool IsBelow(const std::string& path, const std::string& folder) {
  if (folder == "/") return true;
  return path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

std::string Joined(const std::string& folder, const std::string& name) {
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

using linux_api::Folded;

// What FileKeys has learned, kept for its lifetime. Listing and FuseKey take no lock themselves:
// Of holds the mutex around them.
struct FileKeys::Memory {
  std::mutex mutex;  // over all below
  // Which file systems are FUSE ones, by device.
  std::unordered_map<dev_t, bool> fuse;
  std::optional<std::multimap<dev_t, Mount>> mounts;
  // Folders' keys as PlaceOf found them: a run's outputs share a few folders.
  std::unordered_map<std::string, std::string> folderKeys;
  // A FUSE folder's names: folded, to the names as listed.
  std::unordered_map<std::string, std::multimap<std::string, std::string>> listings;

  // Reads a folder once and keeps the result, an empty one if it cannot be opened. The reference
  // stays good while later folders are added, as unordered_map does not move its elements.
  const std::multimap<std::string, std::string>& Listing(const std::string& folder) {
    auto found = listings.find(folder);
    if (found != listings.end()) return found->second;
    std::multimap<std::string, std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
      while (const dirent* entry = ::readdir(dir))
        names.emplace(Folded(entry->d_name), entry->d_name);
      ::closedir(dir);
    }
    return listings.emplace(folder, std::move(names)).first->second;
  }

  // On a FUSE file system two spellings of one name are two files to the system; the name
  // as the folder lists it is the file's own.
  std::string FuseKey(const std::string& path, dev_t device) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return {};
    const std::string real = resolved;
    std::free(resolved);
    if (!mounts) mounts = ReadMounts();
    const Mount* mount = nullptr;
    const auto [from, to] = mounts->equal_range(device);
    // The deepest mount point holding the path wins: for "/mnt/usb/x", "/mnt/usb" beats "/mnt" on
    // the same device.
    for (auto it = from; it != to; ++it) {
      if (IsBelow(real, it->second.point) &&
          (mount == nullptr || it->second.point.size() > mount->point.size())) {
        mount = &it->second;
      }
    }
    std::string key = "f";
    key += std::to_string(device);
    key += ':';
    if (mount == nullptr) return key + Folded(real);
    std::string folder = mount->point;
    // folder is the path as seen here, own the path inside the file system. With root "/data"
    // shown at "/mnt/d", "/mnt/d/x" becomes "/data/x", so two bind mounts of one folder agree on
    // the key.
    std::string own = mount->root == "/" ? "" : mount->root;
    const std::string below = real.substr(mount->point == "/" ? 0 : mount->point.size());
    std::size_t start = 0;
    while (start < below.size()) {
      std::size_t end = below.find('/', start);
      if (end == std::string::npos) end = below.size();
      const std::string part = below.substr(start, end - start);
      start = end + 1;
      if (part.empty()) continue;
      const auto& names = Listing(folder);
      const std::string folded = Folded(part);
      const auto [first, last] = names.equal_range(folded);
      // Listed as spelled, or as one other spelling; else no spelling is sure.
      bool listed = false;
      for (auto it = first; it != last; ++it) listed = listed || it->second == part;
      const bool oneOther = !listed && first != last && std::next(first) == last;
      // If only "a.txt" is listed, "A.TXT" becomes "a.txt"; if both are listed, each keeps its own
      // spelling.
      const std::string spelled = listed ? part : oneOther ? first->second : folded;
      own += "/" + spelled;
      folder = Joined(folder, part);
    }
    return key + (own.empty() ? std::string(1, '/') : own);
  }
};

FileKeys::FileKeys() : memory_(std::make_unique<Memory>()) {}
FileKeys::~FileKeys() = default;

// Gives "i" with device and inode, which hard links share, or "f" with device and path on FUSE.
// The result is empty when the path cannot be reached.
std::string FileKeys::Of(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return {};
  std::lock_guard lock(memory_->mutex);
  // emplace adds the device only if it is new, so statfs is asked once for each; a failed statfs
  // leaves it counted as not FUSE.
  auto [fuse, unknown] = memory_->fuse.emplace(st.st_dev, false);
  if (unknown) {
    struct statfs system {};
    fuse->second = ::statfs(path.c_str(), &system) == 0 && system.f_type == kFuseMagic;
  }
  if (fuse->second) {
    std::string key = memory_->FuseKey(path, st.st_dev);
    if (!key.empty()) return key;
  }
  std::string key = "i";
  key += std::to_string(st.st_dev);
  key += ':';
  key += std::to_string(st.st_ino);
  return key;
}

// Names where an output would be, even before it exists: the key of the nearest existing folder,
// then the folded rest. If only "out" exists, with device 5 and inode 77 and not on FUSE,
// "out/New/A.TXT" finds no key for "out/New", then gives "pi5:77/new/a.txt".
std::string FileKeys::PlaceOf(const std::string& given) {
  // The last part's links, followed as the output's opening follows them, even when they
  // lead nowhere yet.
  std::string path = given;
  for (int links = 0; links < kMostLinks; ++links) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::string target(4096, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    // A target that fills the buffer may have been cut short, so the link's own path is kept.
    if (n <= 0 || static_cast<std::size_t>(n) == target.size()) break;
    target.resize(static_cast<std::size_t>(n));
    path = target.front() == '/' ? target : Joined(linux_api::FolderOf(path), target);
  }
  // The nearest folder that exists, and the rest.
  std::string rest = Folded(linux_api::LastPartOf(path));
  std::string folder = linux_api::FolderOf(path);
  for (;;) {
    std::string key;
    {
      std::lock_guard lock(memory_->mutex);
      const auto known = memory_->folderKeys.find(folder);
      if (known != memory_->folderKeys.end()) key = known->second;
    }
    if (key.empty()) {
      // The lock is let go before this call, since Of takes the same non-recursive mutex.
      key = Of(folder);
      std::lock_guard lock(memory_->mutex);
      // Only folders that were found are remembered, so a missing one is looked for again once it
      // may have been made.
      if (!key.empty()) memory_->folderKeys.emplace(folder, key);
    }
    if (!key.empty()) return "p" + key + "/" + rest;
    // No folder is left to climb to; the "?" keeps such a place apart from those with a key.
    if (folder == "/" || folder == ".") return "p?" + Folded(folder) + "/" + rest;
    rest = Folded(linux_api::LastPartOf(folder)) + "/" + rest;
    folder = linux_api::FolderOf(folder);
  }
}

}  // namespace kelvane::platform
