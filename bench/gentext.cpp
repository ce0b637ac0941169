// kelvane-gentext typical|nested|dense MIB OUT: writes a benchmark text of MIB mebibytes.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "texts.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: kelvane-gentext typical|nested|dense MIB OUT\n");
    return 2;
  }
  const std::string kind = argv[1];
  const std::size_t total = std::strtoull(argv[2], nullptr, 10) << 20;
  constexpr std::size_t kBlock = std::size_t{16} << 20;
  std::FILE* out = std::fopen(argv[3], "wb");
  if (out == nullptr) {
    std::perror(argv[3]);
    return 1;
  }
  std::size_t written = 0;
  for (std::uint32_t seed = 1; written < total; ++seed) {
    std::string block = kind == "typical"  ? kelvane::bench::TypicalText(kBlock, seed)
                        : kind == "nested" ? kelvane::bench::NestedText(kBlock, seed)
                                           : kelvane::bench::DenseText(kBlock, seed);
    if (block.size() > total - written) block.resize(total - written);
    if (std::fwrite(block.data(), 1, block.size(), out) != block.size()) {
      std::perror(argv[3]);
      return 1;
    }
    written += block.size();
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
