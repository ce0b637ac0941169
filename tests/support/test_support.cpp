/*
 * Gives the tests their surroundings: temporary folders, whole-file reads and writes, path
 * spelling for the platform, and readers for recorded errors and dialogs. Outside Windows it also
 * builds access lists, finds unused user and group numbers, and tries access as another user in a
 * child process. File helpers throw on failure, so a broken set-up is not mistaken for a test
 * result.
 */
#include "support/test_support.h"

#ifndef _WIN32
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "platform/files.h"

namespace kelvane::test {

TempDir::TempDir() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  // One generator for each thread needs no lock, and the random seed keeps test processes running
  // side by side from trying the same names in the same order.
  thread_local std::mt19937_64 random{std::random_device{}()};
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "kelvane-test-";
    for (int i = 0; i < 8; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    // create_directory is false when the name is taken, and only then.
    if (std::filesystem::create_directory(base / name)) {
      path_ = TestPath(base / name);
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code form drops file errors; an exception leaving a destructor would end the whole
  // test program.
  std::filesystem::remove_all(path_.fs(), ignored);
}

std::string Text(const std::filesystem::path& path) { return platform::TextOf(path); }

// On Windows "/a/b" becomes "C:\a\b" and a relative "a/b" becomes "a\b"; elsewhere the text is
// returned unchanged.
std::string P(std::string_view posixPath) {
#ifdef _WIN32
  std::string path =
      posixPath.substr(0, 1) == "/" ? "C:" + std::string(posixPath) : std::string(posixPath);
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
#else
  return std::string(posixPath);
#endif
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  // Binary mode keeps CR and LF bytes as given; text mode on Windows would write each LF as CR LF.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + platform::TextOf(path));
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + platform::TextOf(path));
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(platform::TextOf(entry.path().filename()));
  }
  // directory_iterator promises no order, so sorting is what lets tests compare against a fixed
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<int> RecordingReporter::Lines() const {
  asserted = messages.size();
  std::vector<int> lines;
  for (const std::string& m : messages) {
    const std::size_t at = m.find("at line ");
    lines.push_back(at == std::string::npos ? -1 : std::stoi(m.substr(at + 8)));
  }
  return lines;
}

bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int trailing = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      trailing = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      trailing = 2;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      trailing = 3;
    } else if (lead >= 0x80) {
      return false;
    }
    for (int k = 1; k <= trailing; ++k) {
      const std::size_t at = i + static_cast<std::size_t>(k);
      // The lead byte sets how many continuation bytes must follow: E2 80 A2 passes as one step of
      // three bytes, while E2 80 at the end of the text fails.
      if (at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) return false;
    }
    i += static_cast<std::size_t>(trailing) + 1;
  }
  return true;
}

std::vector<std::string> ScriptedDialogs::MessageTexts() const {
  std::vector<std::string> texts;
  for (const Message& message : messages) texts.push_back(message.text);
  return texts;
}

#ifndef _WIN32
// Packs a 4-byte version and then 8 bytes an entry: tag at 0, permissions at 2, id at 4. Two
// entries make 4 + 2 * 8 = 20 bytes.
std::vector<char> AccessListBytes(std::initializer_list<AccessEntry> entries) {
  std::vector<char> bytes(4);
  const std::uint32_t version = 2;
  std::memcpy(bytes.data(), &version, 4);
  for (const AccessEntry& entry : entries) {
    const std::size_t at = bytes.size();
    bytes.resize(at + 8);
    std::memcpy(bytes.data() + at, &entry.tag, 2);
    std::memcpy(bytes.data() + at + 2, &entry.perm, 2);
    std::memcpy(bytes.data() + at + 4, &entry.id, 4);
  }
  return bytes;
}

namespace {

// A number of the running test's own, between 1,000,000,000 and 2,000,000,000: far from the
// ranges accounts and containers are given.
unsigned IdOfThisTest(std::string_view what) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = test == nullptr ? "" : test->test_suite_name();
  if (test != nullptr) name.append(".").append(test->name());
  name.append(what);
  std::uint32_t hash = 2166136261u;  // FNV-1a
  // Hashing the test's name gives the same number on every run and makes it unlikely that tests
  // running in parallel share one.
  for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return 1'000'000'000u + hash % 1'000'000'000u;
}

}  // namespace

unsigned UnusedUserId() {
  for (unsigned id = IdOfThisTest("user");; --id) {
    if (::getpwuid(id) == nullptr) return id;
  }
}

unsigned UnusedGroupId() {
  // Not the number of the test's user: a test may need a group that user is not in.
  for (unsigned id = IdOfThisTest("group");; --id) {
    if (::getgrgid(id) == nullptr && id != UnusedUserId()) return id;
  }
}

bool BecomeUser(unsigned user) {
  // The order matters: once setuid has given up root, the process may no longer change its groups.
  // The change cannot be undone, so call this in a child process.
  return ::setgroups(0, nullptr) == 0 && ::setgid(user) == 0 && ::setuid(user) == 0;
}

bool ReachableBy(unsigned user, const std::filesystem::path& path, int mode) {
  const pid_t child = ::fork();
  // The child changes user so that the test keeps its own. _Exit skips the exit handlers and
  // buffered output copied from the parent.
  if (child == 0) std::_Exit(BecomeUser(user) && ::access(path.c_str(), mode) == 0 ? 0 : 1);
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

void WriteAllTo(int fd, std::string_view bytes) {
  // A program that ends without reading all its input (a refused run) must not take the
  // test down with SIGPIPE: it is held back on this thread while it writes and taken off.
  sigset_t pipe, before;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, &before);
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    // A write may take only part of the bytes, so the loop goes on with the rest; an error ends it
    // silently.
    if (n <= 0) break;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  const timespec none{};
  // A held-back SIGPIPE must be consumed before the old mask returns, or it would be delivered
  // then. The zero timeout only polls, so nothing waits when none is pending.
  while (sigtimedwait(&pipe, nullptr, &none) == SIGPIPE) {
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}
#endif

}  // namespace kelvane::test
