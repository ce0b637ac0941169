#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/error_trap.h"
#include "base/paths.h"
#include "base/settings.h"
#include "batch/run_observer.h"
#include "platform/files.h"
#include "ports/dialog_port.h"
#include "ports/file_list_port.h"
#include "ports/shell_port.h"
#include "ports/window_port.h"
#include "ports/yield_port.h"

namespace kelvane::test {

// A path as the program's UTF-8 text (what the core's functions take).
std::string Text(const std::filesystem::path& path);

// An absolute path written the POSIX way ("/data/a.txt") in this system's own form: on
// Windows on drive C: with "\" ("C:\data\a.txt"). Tests of paths that exist only in
// memory are written once for both.
std::string P(std::string_view posixPath);

// A path in a test's folder that goes where either form is taken: as the standard library's
// path, or as the core's UTF-8 text (which on Windows is not what path::string() gives).
class TestPath {
 public:
  explicit TestPath(std::filesystem::path path) : path_(std::move(path)) {}
  TestPath operator/(std::string_view name) const {
    return TestPath(path_ / platform::PathOf(name));
  }
  operator const std::filesystem::path&() const { return path_; }
  operator std::string() const { return Text(path_); }
  std::string string() const { return Text(path_); }
  const std::filesystem::path& fs() const { return path_; }
  const std::filesystem::path::value_type* c_str() const { return path_.c_str(); }

 private:
  std::filesystem::path path_;
};

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const TestPath& path() const { return path_; }
  TestPath operator/(std::string_view name) const { return path_ / name; }

 private:
  TestPath path_{{}};
};

void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);
// The names in a folder, sorted.
std::vector<std::string> Names(const std::filesystem::path& folder);
#ifndef _WIN32
// One entry of a POSIX access list: its tag (1 owner, 2 a user, 4 group, 8 a group, 16
// mask, 32 others), its permissions (4 r, 2 w, 1 x) and, for a named one, the id.
struct AccessEntry {
  std::uint16_t tag, perm;
  std::uint32_t id = ~0u;
};
// The list as the system keeps it in the extended attribute system.posix_acl_access (or
// _default).
std::vector<char> AccessListBytes(std::initializer_list<AccessEntry> entries);

// A user id that no account of this machine has, and no other test: each test gets its own
// (made from its name), since tests run side by side and a test that limits a user's
// processes must count only its own. The same test gets the same id each time it asks.
unsigned UnusedUserId();
// A group id that no group of this machine has, the test's own likewise, and not the
// number of its user's.
unsigned UnusedGroupId();

// In a child process: becomes user, with the group of the same number and no other groups;
// false where the system refuses (not root).
bool BecomeUser(unsigned user);

// Whether user (with the group of the same number, no other groups) may access path as
// mode asks (access(2): R_OK, W_OK, X_OK): every folder on its way must let them through.
bool ReachableBy(unsigned user, const std::filesystem::path& path, int mode);

// Writes bytes to the descriptor fd until all are written or a write fails, as another
// program feeding a pipe would.
void WriteAllTo(int fd, std::string_view bytes);
#endif

// Records every error box instead of showing it.
class RecordingReporter : public ErrorReporter {
 public:
  void ShowErrorBox(const std::string& message) override { messages.push_back(message); }
  // The line number each box reports, in order. Reading them counts as asserting the boxes.
  std::vector<int> Lines() const;
  std::vector<std::string> messages;
  // How many of the boxes a test has looked at through Lines().
  mutable std::size_t asserted = 0;
};

// Dialogs that answer from a script and record what they were asked.
class ScriptedDialogs : public DialogPort {
 public:
  struct Message {
    std::string text;
    std::string title;
  };
  void ShowMessage(const std::string& text, const std::string& title) override {
    messages.push_back({text, title});
  }
  std::vector<std::string> GetOpenFileNames(const OpenFileRequest& request) override {
    openRequests.push_back(request);
    return nextOpenFiles;
  }
  struct Question {
    std::string prompt;
    std::string title;
    std::string defaultAnswer;
  };
  std::string InputBox(const std::string& prompt, const std::string& title,
                       const std::string& defaultAnswer) override {
    questions.push_back({prompt, title, defaultAnswer});
    return nextAnswer;
  }
  struct FolderRequest {
    std::string title;
    std::string startFolder;
  };
  std::string PickFolder(const std::string& title, const std::string& startFolder) override {
    folderRequests.push_back({title, startFolder});
    if (onPickFolder) onPickFolder();
    return nextFolder;
  }
  bool AskYesNo(const std::string& text, const std::string& title) override {
    yesNoQuestions.push_back({text, title});
    return nextYes;
  }
  std::vector<std::string> MessageTexts() const;

  std::vector<Message> messages;
  std::vector<OpenFileRequest> openRequests;
  std::vector<std::string> nextOpenFiles;
  std::vector<Question> questions;
  std::string nextAnswer;
  std::vector<FolderRequest> folderRequests;
  std::string nextFolder;
  std::function<void()> onPickFolder;
  std::vector<Message> yesNoQuestions;
  bool nextYes = false;
};

// The desktop outside, recorded.
class FakeShell : public ShellPort {
 public:
  void OpenWebAddress(const std::string& address) override { webAddresses.push_back(address); }
  void OpenFolder(const std::string& folder) override { folders.push_back(folder); }
  std::string DesktopFolder() override { return desktop; }
  std::string ProgramFolder() override { return programFolder; }
  double RandomDraw() override { return draw; }
  void EndProcess() override { ++endProcessCalls; }
  std::vector<std::string> webAddresses;
  std::vector<std::string> folders;
  std::string desktop = "/home/user/Desktop";
  std::string programFolder = "/opt/kelvane";
  double draw = 0.5;
  int endProcessCalls = 0;
};

// A file list in memory.
class MemoryList : public FileListPort {
 public:
  void AddEntry(std::string text) override {
    if (onAdd) onAdd(text);
    entries.push_back(std::move(text));
  }
  bool ContainsEntry(std::string_view text) override {
    return std::find(entries.begin(), entries.end(), text) != entries.end();
  }
  int EntryCount() override { return static_cast<int>(entries.size()); }
  std::string EntryText(int position) override {
    if (position < 1 || position > EntryCount()) throw Failure("Index out of bounds");
    return entries[static_cast<std::size_t>(position - 1)];
  }
  std::vector<std::string> entries;
  // Runs before each entry is added.
  std::function<void(const std::string&)> onAdd;
};

// The window as plain data; every call a handler makes, and what a run tells it, is logged
// in order as the window would show it (the bar's values and texts, the pointer, messages).
class FakeWindow : public WindowPort, public RunObserver {
 public:
  void SetBusyPointer(bool on) override {
    busy = on;
    log.push_back(on ? "busy" : "default");
  }
  std::string ApplicationTitle() override { return "Kelvane"; }
  void ShowMessage(const std::string& text) override {
    messages.push_back(text);
    log.push_back("message " + text);
  }
  std::string OutputFolderText() override { return outputFolder; }
  void SetOutputFolderText(const std::string& text) override {
    outputFolder = text;
    log.push_back("folder " + text);
  }
  bool ModeSelected(RemovalMode mode) override { return ModeNumber(mode) == selectedOption; }

  void RunRefused(RunRefusal why) override { ShowMessage(std::string(RefusalText(why))); }
  void Busy(bool on) override { SetBusyPointer(on); }
  void Progress(double percent) override {
    barValues.push_back(percent);
    log.push_back("value");
  }
  void EntryStarted(int, const std::string& path) override {
    SetBarText("Processing: " + FileNameOf(path));
  }
  void EntryFailed(int, const StepFailure& failure) override {
    if (failures != nullptr) failures->Report(failure);
  }
  void EntryFinished(int position, const EntryReport& report) override {
    reports.emplace_back(position, report.outcome);
  }
  void RunIdle() override { SetBarText("Progress Bar"); }
  void RunFinished() override { ShowMessage("Done."); }

  std::string outputFolder;
  int selectedOption = 1;
  std::function<bool(const std::string&)> failBarText;
  ErrorReporter* failures = nullptr;  // where the entries' failures go
  bool busy = false;
  std::vector<double> barValues;
  std::vector<std::string> barTexts;
  std::vector<std::string> messages;
  std::vector<std::string> log;
  std::vector<std::pair<int, EntryReport::Outcome>> reports;

 private:
  void SetBarText(const std::string& text) {
    if (failBarText && failBarText(text)) throw Failure("bar text failed");
    barTexts.push_back(text);
    log.push_back("text " + text);
  }
};

bool IsUtf8(std::string_view text);

// Every mode of the removal loop in the table, in its order: what a test held to the literal
// loop runs in each mode. The modes that rewrite lines have their own reference
// (support/paragraph_reference.h) and tests.
inline std::vector<RemovalMode> LoopModes() {
  std::vector<RemovalMode> modes;
  for (const ModeDescription& described : kModes) {
    if (described.loop) modes.push_back(described.mode);
  }
  return modes;
}

// A value of the mode type that is no mode: one past the table's highest.
inline RemovalMode NoMode() {
  int highest = 0;
  for (const ModeDescription& described : kModes) {
    highest = std::max(highest, ModeNumber(described.mode));
  }
  return static_cast<RemovalMode>(highest + 1);
}

// The words --mode takes as its refusal names them: the table's words, each that is not its
// number followed by " (or N)".
inline std::string ModeChoices() {
  std::string words;
  for (const ModeDescription& described : kModes) {
    if (!words.empty()) words += ", ";
    words += described.cliWord;
    const std::string number = std::to_string(ModeNumber(described.mode));
    if (described.cliWord != number) words += " (or " + number + ")";
  }
  return words;
}

// Settings in memory, every write logged in order.
class MemorySettings : public SettingsStore {
 public:
  using SettingsStore::Read;
  std::string Read(std::string_view key, std::string_view absentDefault) override {
    const auto it = values.find(std::string(key));
    return it == values.end() ? std::string(absentDefault) : it->second;
  }
  // A store keeps texts: bytes that are not UTF-8 would not come back from a real one.
  void Write(std::string_view key, const std::string& text) override {
    if (failWrites) throw Failure("the store cannot be written");
    if (!IsUtf8(text)) ADD_FAILURE() << "not a text for the store: " << key;
    values[std::string(key)] = text;
    writes.push_back(std::string(key) + "=" + text);
  }
  std::map<std::string, std::string> values;
  std::vector<std::string> writes;
  bool failWrites = false;
};

// Runs a hook at each yield, so a test can act in the middle of a handler.
class HookYield : public YieldPort {
 public:
  void Yield() override {
    ++count;
    if (hook) hook(count);
  }
  int count = 0;
  std::function<void(int)> hook;
};

}  // namespace kelvane::test
