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

#include "web/web_rewrite.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: web_rewrite_bench FILE MODE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  kelvane::web::WebOptions options;
  options.mode = static_cast<kelvane::RemovalMode>(std::atoi(argv[2]));
  const bool loop = kelvane::IsLoopMode(options.mode);
  options.lineBreaks = loop ? kelvane::LineBreaks::kCrLf : kelvane::LineBreaks::kAny;
  std::vector<double> times;
  std::size_t out = 0;
  for (int run = 0; run < 5; ++run) {
    const auto start = std::chrono::steady_clock::now();
    kelvane::web::WebRewrite rewrite(options);
    std::string piece;
    out = 0;
    using Reading = kelvane::web::WebRewrite::Reading;
    while (rewrite.NextReading() != Reading::kDone) {
      for (std::size_t at = 0, fed = 0; at < text.size() && rewrite.WantsMore();) {
        const std::size_t n = std::min<std::size_t>(1024 << 10, text.size() - at);
        piece.resize(n);
        std::memcpy(piece.data(), text.data() + at, n);
        rewrite.Feed(piece);
        at += n;
        if ((fed += n) >= (1u << 20)) {
          out += rewrite.TakeOutput().size();
          fed = 0;
        }
      }
      rewrite.EndReading();
      out += rewrite.TakeOutput().size();
    }
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(times.begin(), times.end());
  std::printf("%.1f\n", times[2]);
  std::fprintf(stderr, "%zu bytes out\n", out);
  return 0;
}
