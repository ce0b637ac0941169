// kelvane-gentext KIND MIB OUT: writes a benchmark text of MIB mebibytes. KIND is typical,
// lf-only (typical with LF line breaks, which no mode changes), nested, dense, mix,
// crcrlf, crcrcrlf or alternating (see texts.h).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "texts.h"

// Builds the text in blocks of 16 MiB and appends each to OUT, so memory use stays near one block
// whatever the total. Exit status is 2 for wrong usage and 1 when the file cannot be opened,
// written or closed.
int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr,
                 "usage: kelvane-gentext typical|lf-only|nested|dense|mix|crcrlf|crcrcrlf|"
                 "alternating MIB OUT\n");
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
  // Each block takes the next seed, so the random kinds do not repeat from block to block, yet the
  // same arguments give the same file.
  for (std::uint32_t seed = 1; written < total; ++seed) {
    std::string block;
    if (kind == "typical" || kind == "lf-only") {
      block = kelvane::bench::TypicalText(kBlock, seed);
      if (kind == "lf-only") {
        for (char& c : block) {
          if (c == '\r') c = '\n';
        }
      }
    } else if (kind == "nested") {
      block = kelvane::bench::NestedText(kBlock, seed);
    } else if (kind == "dense") {
      block = kelvane::bench::DenseText(kBlock, seed);
    } else if (kind == "mix") {
      block = kelvane::bench::MixText(kBlock, seed);
    } else if (kind == "crcrlf") {
      // The unit starts afresh in every block: 16,777,216 bytes hold 5,592,405 units and one more
      // CR, so three CRs meet at a seam.
      block = kelvane::bench::RepeatedText(kBlock, "\r\r\n");
    } else if (kind == "crcrcrlf") {
      block = kelvane::bench::RepeatedText(kBlock, "\r\r\r\n");
    } else if (kind == "alternating") {
      block = kelvane::bench::AlternatingText(kBlock, seed);
    } else {
      std::fprintf(stderr, "kelvane-gentext: unknown kind %s\n", kind.c_str());
      return 2;
    }
    // Cuts the last block to the exact total: for MIB 1, 16 MiB shrink to 1,048,576 bytes.
    if (block.size() > total - written) block.resize(total - written);
    if (std::fwrite(block.data(), 1, block.size(), out) != block.size()) {
      std::perror(argv[3]);
      return 1;
    }
    written += block.size();
  }
  // Buffered bytes may reach the disk only on closing, so a failure here counts too.
  return std::fclose(out) == 0 ? 0 : 1;
}
