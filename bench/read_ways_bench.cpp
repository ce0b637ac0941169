// How a file's bytes are best taken in to be looked at: read into a buffer of 256 KiB (what
// the engine does), or mapped (whole, or in windows of 8 MiB, with and without the pages
// made present at once), each scanned for CRs as the rewriting does. Best of five, warm
// page cache. Linux only.
// Usage: read_ways_bench FILE
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

std::size_t CountCrs(const char* p, std::size_t n) {
  std::size_t count = 0;
  const char* end = p + n;
  while ((p = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p))))) {
    ++count;
    ++p;
  }
  return count;
}

std::size_t Read(int fd, std::size_t) {
  std::vector<char> buffer(std::size_t{1} << 18);
  std::size_t count = 0;
  ::lseek(fd, 0, SEEK_SET);
  ssize_t n;
  while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) {
    count += CountCrs(buffer.data(), static_cast<std::size_t>(n));
  }
  return count;
}

std::size_t MapWhole(int fd, std::size_t size, int flags) {
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | flags, fd, 0);
  if (map == MAP_FAILED) return 0;
  ::madvise(map, size, MADV_SEQUENTIAL);
  const std::size_t count = CountCrs(static_cast<const char*>(map), size);
  ::munmap(map, size);
  return count;
}

std::size_t MapWindows(int fd, std::size_t size, int flags) {
  constexpr std::size_t kWindow = std::size_t{8} << 20;
  std::size_t count = 0;
  for (std::size_t at = 0; at < size; at += kWindow) {
    const std::size_t n = std::min(kWindow, size - at);
    void* map = ::mmap(nullptr, n, PROT_READ, MAP_PRIVATE | flags, fd, static_cast<off_t>(at));
    if (map == MAP_FAILED) return 0;
    count += CountCrs(static_cast<const char*>(map), n);
    ::munmap(map, n);
  }
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: read_ways_bench FILE\n");
    return 2;
  }
  const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size == 0) {
    std::perror(argv[1]);
    return 1;
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  const std::pair<const char*, std::function<std::size_t()>> ways[] = {
      {"read, 256 KiB pieces", [&] { return Read(fd, size); }},
      {"mapped whole", [&] { return MapWhole(fd, size, 0); }},
      {"mapped whole, populated", [&] { return MapWhole(fd, size, MAP_POPULATE); }},
      {"mapped in 8 MiB windows", [&] { return MapWindows(fd, size, 0); }},
      {"mapped in 8 MiB windows, populated", [&] { return MapWindows(fd, size, MAP_POPULATE); }},
  };
  Read(fd, size);  // the page cache warm
  for (const auto& [name, way] : ways) {
    double best = 1e30;
    std::size_t count = 0;
    for (int run = 0; run < 5; ++run) {
      const auto start = std::chrono::steady_clock::now();
      count = way();
      const std::chrono::duration<double, std::milli> took =
          std::chrono::steady_clock::now() - start;
      best = std::min(best, took.count());
    }
    std::printf("  %-36s %8.1f ms  %6.2f GB/s  (%zu CRs)\n", name, best, size / best / 1e6, count);
  }
  return 0;
}
