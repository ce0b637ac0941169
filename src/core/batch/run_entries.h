#pragma once

#include <string>
#include <unordered_map>

namespace kelvane {

// The paths of a run's entries, so that no entry's output replaces the file of another
// entry: a folder tree run into itself would otherwise have a deeper file's output replace
// a file of the same name above it, before or after that one was read.
class RunEntries {
 public:
  // An entry of the run, at its position (from 1); the first of equal paths is kept.
  void Add(const std::string& path, int position);

  // Why the output of entry may not be written; empty when it may. An output that is the
  // entry's own file replaces it, as it always has.
  std::string Refusal(const std::string& entry, const std::string& output);

  // The path with its folder resolved, so that two spellings of one place meet.
  std::string Key(const std::string& path);

 private:
  std::unordered_map<std::string, int> positions_;
  std::unordered_map<std::string, std::string> folders_;
};

}  // namespace kelvane
