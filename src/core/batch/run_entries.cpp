/*
 * Maps the key of each entry's file to a position, and refuses an output whose key belongs to
 * another entry. The mutex covers the map alone; keys are worked out before it is taken.
 */
#include "batch/run_entries.h"

#include "base/paths.h"

namespace kelvane {

void RunEntries::Add(const std::string& path, int position) { AddKey(keys_.Of(path), position); }

void RunEntries::AddKey(const std::string& key, int position) {
  std::lock_guard lock(mutex_);
  // emplace keeps the position already there: a file added by entries 2 and 5 stays with 2. An
  // empty key would make all absent paths look like one file.
  if (!key.empty()) positions_.emplace(key, position);
}

// The key is looked up afresh, since a replaced path may now reach a different file.
void RunEntries::Ran(const std::string& path, int position) { Add(path, position); }

std::string RunEntries::Refusal(const std::string& entry, const std::string& output) {
  return Refusal(entry, output, keys_.Of(output));
}

std::string RunEntries::Refusal(const std::string& entry, const std::string& output,
                                const std::string& key) {
  if (key.empty() || key == keys_.Of(entry)) return {};
  std::lock_guard lock(mutex_);
  const auto found = positions_.find(key);
  if (found == positions_.end()) return {};
  return "The output \"" + DisplayText(output) + "\" would replace the file of entry " +
         std::to_string(found->second) +
         " of this run, so it was not written and that file is kept.";
}

bool RunEntries::IsInputsOwnFile(const std::string& entry, const std::string& target) {
  return keys_.Same(target, entry);
}

std::string RunEntries::PlaceOf(const std::string& output) { return keys_.PlaceOf(output); }

std::string RunEntries::KeyOf(const std::string& path) { return keys_.Of(path); }

}  // namespace kelvane
