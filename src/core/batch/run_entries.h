#pragma once

#include <mutex>
#include <string>
#include <unordered_map>

#include "engine/remove_all_line_break.h"
#include "platform/files.h"

namespace kelvane {

// The files of a run's entries, so that no entry's output replaces the file of another
// entry: a folder tree run into itself would otherwise have a deeper file's output replace
// a file of the same name above it, before or after that one was read. Files are told
// apart by what they are, not by how their paths are spelled (a bind mount, a link, letter
// case on a USB stick's file system). Safe to use from several threads at once.
class RunEntries final : public OutputRules {
 public:
  explicit RunEntries(bool makesFolders = false) : makesFolders_(makesFolders) {}

  // An entry of the run, at its position (from 1); of entries that are one file, the first
  // is named.
  void Add(const std::string& path, int position);
  // The same, where the key of what its path reaches (KeyOf) is known.
  void AddKey(const std::string& key, int position);
  // After an entry ran: what its path holds now (its output, when it replaced its input) is
  // that entry's file too.
  void Ran(const std::string& path, int position);

  // Why the output of entry may not be written; empty when it may. An output that is the
  // entry's own file replaces it, as it always has.
  std::string Refusal(const std::string& entry, const std::string& output) override;
  // The same, where the key of what output reaches (KeyOf) is known.
  std::string Refusal(const std::string& entry, const std::string& output,
                      const std::string& outputKey);
  bool IsInputsOwnFile(const std::string& entry, const std::string& target) override;
  bool MakesFolders() const override { return makesFolders_; }

  // Where output lands, known before it exists; two outputs that may reach one file get
  // the same place (FileKeys::PlaceOf).
  std::string PlaceOf(const std::string& output);
  // The key of the file path reaches now; empty where nothing is there.
  std::string KeyOf(const std::string& path);

 private:
  platform::FileKeys keys_;
  std::mutex mutex_;  // over positions_
  std::unordered_map<std::string, int> positions_;
  bool makesFolders_;
};

}  // namespace kelvane
