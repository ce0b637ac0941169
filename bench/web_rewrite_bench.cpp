// The web page's engine natively, as the page's worker drives it: a file held in memory fed
// in 1 MiB pieces through every reading asked for, each piece first copied into the engine's
// own piece buffer (the worker copies it into the module's memory; a native reader's read()
// copies it too), the output taken after each piece.
// Prints the median of five runs in milliseconds, to hold the worker's engine time against.
//   web_rewrite_bench FILE MODE
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "web/kelvane_web.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: web_rewrite_bench FILE MODE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const int mode = std::atoi(argv[2]);
  // What the mode takes for a line break, as the engine's table says.
  int anyBreaks = 1;
  for (int i = 0; i < kv_mode_count(); ++i) {
    if (kv_mode_value(i) == mode) anyBreaks = kv_mode_crlf(i) != 0 ? 0 : 1;
  }
  std::vector<double> times;
  std::size_t out = 0;
  for (int run = 0; run < 5; ++run) {
    const auto start = std::chrono::steady_clock::now();
    KvSession* session = kv_new(mode, anyBreaks, 0, 1, 0, 2, " ", 1, 0, "", 0);
    if (session == nullptr) return 2;
    out = 0;
    while (kv_next_reading(session) > 0) {
      bool ended = true;
      for (std::size_t at = 0; at < text.size();) {
        const std::size_t n = std::min<std::size_t>(1024 << 10, text.size() - at);
        std::memcpy(kv_piece(session, static_cast<int>(n)), text.data() + at, n);
        at += n;
        const int more = kv_feed(session, static_cast<int>(n));
        out += static_cast<std::size_t>(kv_take_output(session));
        if (more <= 0) {
          ended = at == text.size();
          break;
        }
      }
      kv_end_reading(session, ended ? 1 : 0);
      out += static_cast<std::size_t>(kv_take_output(session));
    }
    kv_free(session);
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(times.begin(), times.end());
  std::printf("%.1f\n", times[2]);
  std::fprintf(stderr, "%zu bytes out\n", out);
  return 0;
}
