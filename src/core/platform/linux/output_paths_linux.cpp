// Where outputs are written: the walk to their folder, and the named temporary files that a
// signal must not leave behind.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/linux_support.h"

namespace kelvane::platform::linux_api {
namespace {

std::deque<std::string> PartsOf(const std::string& path) {
  std::deque<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

std::string LinkTarget(int folder, const std::string& name, std::string_view what,
                       const std::string& shownPath) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t n = ::readlinkat(folder, name.c_str(), target.data(), target.size());
    if (n < 0) ThrowSystem(what, shownPath, errno);
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

std::string NameOfUser(unsigned id) {
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(id, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    return found->pw_name;
  }
  return std::to_string(id);
}

bool MayFollowLinkOf(unsigned owner) { return owner == ::geteuid() || owner == 0; }

void RefuseLink(std::string_view what, const std::string& shownPath, const std::string& link,
                unsigned owner) {
  std::string message(what);
  message += " \"" + DisplayText(shownPath) + "\": ";
  message += link != shownPath ? "the way there goes through \"" + DisplayText(link) + "\", "
                               : std::string("it is ");
  message += "a symbolic link that another user (" + DisplayText(NameOfUser(owner)) + ") owns. ";
  // An input's link is followed by the same rule where a folder or a list led to it.
  message += what.rfind("Cannot read", 0) == 0
                 ? "Kelvane follows only links of your own or of the system's in a folder or a "
                   "list, so that nobody can have it copy a file they may not read. It was left "
                   "out."
                 : "Kelvane follows only links of your own or of the system's, so that nobody "
                   "can send your output elsewhere. Nothing was written.";
  throw Failure(message);
}

[[noreturn]] void ThrowWalk(std::string_view what, const std::string& path, int error) {
  throw WalkFailure(std::string(what) + " \"" + DisplayText(path) +
                        "\": " + std::generic_category().message(error),
                    error);
}

WalkedFolder OpenFolderSafely(const std::string& path, MissingFolders missing,
                              std::string_view what, const std::string& shownPath,
                              const WalkedFolder* from, std::vector<OwnedHandle>* madeIn) {
  constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  constexpr int kMostLinks = 40;  // as the system allows on one path
  std::deque<std::string> parts = PartsOf(path);
  OwnedHandle folder;
  std::string physical;
  const auto startAtRoot = [&] {
    folder.Reset(OpenRetrying("/", kFolderFlags));
    physical.assign(1, '/');
  };
  if (!path.empty() && path.front() == '/') {
    startAtRoot();
  } else if (from != nullptr) {
    folder.Reset(OpenAtRetrying(from->fd.get(), ".", kFolderFlags));
    physical = from->path;
  } else {
    folder.Reset(OpenRetrying(".", kFolderFlags));
    std::vector<char> here(4096);
    while (::getcwd(here.data(), here.size()) == nullptr) {
      if (errno != ERANGE) ThrowWalk(what, shownPath, errno);
      here.resize(here.size() * 2);
    }
    physical = here.data();
  }
  if (!folder) ThrowWalk(what, shownPath, errno);

  int links = 0;
  while (!parts.empty()) {
    const std::string part = std::move(parts.front());
    parts.pop_front();
    if (part == ".") continue;
    if (part == "..") {
      const int up = OpenAtRetrying(folder.get(), "..", kFolderFlags);
      if (up < 0) ThrowWalk(what, shownPath, errno);
      folder.Reset(up);
      physical = FolderOf(physical);
      continue;
    }
    const int next = OpenAtRetrying(folder.get(), part.c_str(), kFolderFlags | O_NOFOLLOW);
    if (next >= 0) {
      folder.Reset(next);
      physical = Joined(physical, part);
      continue;
    }
    const int error = errno;
    struct stat st {};
    if (::fstatat(folder.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT && missing == MissingFolders::kStop) {
        return {std::move(folder), physical, false};
      }
      if (errno == ENOENT && missing == MissingFolders::kMake) {
        if (::mkdirat(folder.get(), part.c_str(), 0777) != 0 && errno != EEXIST) {
          ThrowWalk(std::string(what) + " in the folder", Joined(physical, part), errno);
        }
        // The folder that now holds it must reach the disk with it, once its files do.
        if (madeIn != nullptr) {
          OwnedHandle parent(OpenAtRetrying(folder.get(), ".", kFolderFlags));
          if (parent) madeIn->push_back(std::move(parent));
        }
        parts.push_front(part);  // made: walked into as any other, a link swapped in included
        continue;
      }
      ThrowWalk(what, shownPath, errno);
    }
    if (!S_ISLNK(st.st_mode)) ThrowWalk(what, shownPath, error);
    if (!MayFollowLinkOf(st.st_uid)) RefuseLink(what, shownPath, Joined(physical, part), st.st_uid);
    if (++links > kMostLinks) ThrowWalk(what, shownPath, ELOOP);
    const std::string target = LinkTarget(folder.get(), part, what, shownPath);
    std::deque<std::string> more = PartsOf(target);
    parts.insert(parts.begin(), more.begin(), more.end());
    if (!target.empty() && target.front() == '/') {
      startAtRoot();
      if (!folder) ThrowWalk(what, shownPath, errno);
    }
  }
  return {std::move(folder), physical, true};
}

// ---- Named temporary files, removed when a signal ends the program ----

namespace {

// Kept in blocks of fixed slots that are never freed, so that the signal handler reads
// nothing that is being freed, however many files are open at once.
constexpr int kFree = 0, kFilling = 1, kReady = 2;
struct SlotBlock {
  static constexpr int kSlots = 64;
  std::atomic<int> state[kSlots] = {};
  int folder[kSlots] = {};
  char name[kSlots][256] = {};
  std::atomic<SlotBlock*> next = nullptr;
};
SlotBlock firstBlock;

// Every signal whose default action ends the program, but SIGKILL and SIGSTOP, which no
// program can catch.
std::vector<int> EndingSignals() {
  std::vector<int> signals{SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                           SIGFPE,  SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                           SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS};
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGPOLL
  signals.push_back(SIGPOLL);
#endif
#ifdef SIGPWR
  signals.push_back(SIGPWR);
#endif
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
  return signals;
}

// Named temporary files being made right now, on any thread. A signal that ends the program
// waits for them before it removes what was made: a name linked in by one thread while
// another removes the names it knows would be left behind.
std::atomic<int> making{0};
// Set by that signal: no temporary file is made from then on.
std::atomic<bool> ending{false};
// This thread's own making counted in making, for a signal that arrives on it: its system
// call has either made the file (which is then remembered) or never will.
thread_local int makingHere = 0;

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "read by a signal handler");

extern "C" void RemoveTemporaryFilesAndStop(int signal) {
  const int saved = errno;
  ending.store(true);
  // The others' making is a system call or two; a thread stuck in one (a hung network file
  // system) is waited for two seconds at most.
  const int own = makingHere;
  for (int waited = 0; making.load() > own && waited < 2000; ++waited) {
    const timespec millisecond{0, 1000000};
    ::nanosleep(&millisecond, nullptr);
  }
  for (SlotBlock* block = &firstBlock; block != nullptr;
       block = block->next.load(std::memory_order_acquire)) {
    for (int i = 0; i < SlotBlock::kSlots; ++i) {
      if (block->state[i].load(std::memory_order_acquire) == kReady) {
        ::unlinkat(block->folder[i], block->name[i], 0);
      }
    }
  }
  errno = saved;
  // The handler was reset on entry: raised again, the signal ends the program as usual.
  ::raise(signal);
}

void InstallRemovalOnSignals() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    for (const int signal : EndingSignals()) {
      struct sigaction old {};
      if (::sigaction(signal, nullptr, &old) != 0) continue;
      // A signal the program was told to ignore (nohup) stays ignored; one with a handler
      // of someone else's keeps it.
      if (old.sa_handler != SIG_DFL || (old.sa_flags & SA_SIGINFO) != 0) continue;
      struct sigaction action {};
      action.sa_handler = RemoveTemporaryFilesAndStop;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESETHAND;
      ::sigaction(signal, &action, nullptr);
    }
  });
}

}  // namespace

namespace {

// A slot that names the file, ready before the file exists; -1 for a name too long to be
// one we make.
long RememberTemporaryFile(int folder, const std::string& name) {
  if (name.size() >= sizeof firstBlock.name[0]) return -1;  // no such name is made
  long base = 0;
  for (SlotBlock* block = &firstBlock;; base += SlotBlock::kSlots) {
    for (int i = 0; i < SlotBlock::kSlots; ++i) {
      int expected = kFree;
      if (block->state[i].compare_exchange_strong(expected, kFilling, std::memory_order_acq_rel)) {
        block->folder[i] = folder;
        std::memcpy(block->name[i], name.c_str(), name.size() + 1);
        block->state[i].store(kReady, std::memory_order_release);
        return base + i;
      }
    }
    SlotBlock* next = block->next.load(std::memory_order_acquire);
    if (next == nullptr) {
      auto* fresh = new SlotBlock;  // never freed: the handler may be reading it
      if (block->next.compare_exchange_strong(next, fresh, std::memory_order_acq_rel)) {
        next = fresh;
      } else {
        delete fresh;  // another thread added one first; next holds it
      }
    }
    block = next;
  }
}

// Counts this thread's making while it lasts.
class Making {
 public:
  Making() {
    making.fetch_add(1);
    makingHere = 1;
    if (ending.load()) {
      // A signal is ending the program: nothing more is made, and this thread waits for
      // the end rather than go on without its file.
      makingHere = 0;
      making.fetch_sub(1);
      for (;;) ::pause();
    }
  }
  ~Making() {
    makingHere = 0;
    making.fetch_sub(1);
  }
  Making(const Making&) = delete;
  Making& operator=(const Making&) = delete;
};

}  // namespace

long MakeTemporaryFile(int folder, const std::string& name, const std::function<bool()>& make) {
  InstallRemovalOnSignals();
  const Making counted;
  const long token = RememberTemporaryFile(folder, name);
  if (make()) return token;
  const int error = errno;
  ForgetTemporaryFile(token);
  errno = error;
  return -2;
}

void ForgetTemporaryFile(long token) {
  if (token < 0) return;
  SlotBlock* block = &firstBlock;
  for (long at = token / SlotBlock::kSlots; at > 0; --at) {
    block = block->next.load(std::memory_order_acquire);
  }
  block->state[token % SlotBlock::kSlots].store(kFree, std::memory_order_release);
}

}  // namespace kelvane::platform::linux_api

namespace kelvane::platform {

namespace {
extern "C" void NoteOversizedWrite(int) {}  // the write itself then fails with EFBIG
}  // namespace

void LetOversizedWritesFail() {
  // A handler rather than ignoring it: an ignored signal would stay ignored in the programs
  // the window starts (the file manager it opens).
  struct sigaction old {};
  if (::sigaction(SIGXFSZ, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) return;
  struct sigaction action {};
  action.sa_handler = NoteOversizedWrite;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGXFSZ, &action, nullptr);
}

}  // namespace kelvane::platform
