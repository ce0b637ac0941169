#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/paths.h"
#include "platform/file_system.h"

namespace kelvane::test {

// A file system in memory for what a POSIX system cannot show: attribute words 22, 1046,
// 54 and 34, drive roots, access refused to root, names of 260 characters.
class FakeFileSystem : public platform::FileSystem {
 public:
  struct Folder {
    std::vector<std::string> children;  // names of subfolders
    std::uint32_t attributes = 16;
    // Listing fails after this many children: -1 never.
    int failAfter = -1;
    bool deniedOrMissing = true;
    std::vector<platform::ListedFile> files;
    // Listing the folder's files fails, though the folder itself is there.
    bool failFileListing = false;
  };
  std::map<std::string, Folder> folders;  // keyed by path with its final separator

  // Doubled separators name the same folder, as they do on POSIX.
  static std::string Key(const std::string& path) {
    std::string key;
    for (char c : path) {
      if (c != kSeparator || key.empty() || key.back() != kSeparator) key += c;
    }
    if (key.empty() || key.back() != kSeparator) key += kSeparator;
    return key;
  }
  Folder* Find(const std::string& path) {
    const auto it = folders.find(Key(path));
    return it == folders.end() ? nullptr : &it->second;
  }
  // The folder part and the file entry of a file path, if there is such a file.
  const platform::ListedFile* FindFile(const std::string& path) {
    const std::size_t slash = path.rfind(kSeparator);
    if (slash == std::string::npos) return nullptr;
    Folder* folder = Find(path.substr(0, slash + 1));
    if (folder == nullptr) return nullptr;
    for (const platform::ListedFile& file : folder->files) {
      if (file.name == path.substr(slash + 1)) return &file;
    }
    return nullptr;  // a folder, or nothing
  }

  std::uint32_t AttributeWord(const std::string& path) override {
    if (Folder* folder = Find(path)) return folder->attributes;
    if (const platform::ListedFile* file = FindFile(path)) return file->attributes;
    throw platform::PathFailure("not found", true);
  }
  // "/" (and "//"), or on Windows "C:\" (and "C:").
  bool IsDriveRoot(const std::string& path) override {
#ifdef _WIN32
    return Key(path) == "C:\\";
#else
    return !path.empty() && Key(path) == "/";
#endif
  }
  void LookUpFolder(const std::string& path) override {
    if (Find(path) == nullptr) throw platform::PathFailure("not found", true);
  }
  void ListSubfolders(const std::string& path,
                      const std::function<void(std::string_view)>& onFolder) override {
    Folder* folder = Find(path);
    if (folder == nullptr) throw platform::PathFailure("not found", true);
    int listed = 0;
    for (const std::string& child : folder->children) {
      if (listed++ == folder->failAfter)
        throw platform::PathFailure("failed", folder->deniedOrMissing);
      onFolder(child);
    }
    if (listed == folder->failAfter) throw platform::PathFailure("failed", folder->deniedOrMissing);
  }
  void ListFiles(const std::string& path, const std::function<bool(std::string_view)>& wanted,
                 std::vector<platform::ListedFile>& files) override {
    Folder* folder = Find(path);
    if (folder == nullptr) throw platform::PathFailure("not found", true);
    if (folder->failFileListing) throw platform::PathFailure("listing failed", false);
    for (const platform::ListedFile& file : folder->files) {
      if (wanted(file.name)) files.push_back(file);
    }
  }
  bool OpensAsFile(const std::string& path) override {
    return FindFile(path) != nullptr && vanished.count(path) == 0;
  }
  // Files that are still listed but no longer open, as if removed after the listing.
  std::set<std::string> vanished;

  void Add(const std::string& parent, const std::string& name, std::uint32_t attributes = 16) {
    folders[Key(parent)].children.push_back(name);
    folders[Key(parent) + name + kSeparator].attributes = attributes;
  }
  void AddFile(const std::string& folder, const std::string& name, std::uint32_t attributes = 32) {
    folders[Key(folder)].files.push_back({name, attributes, {}});
  }
};

}  // namespace kelvane::test
