#pragma once

// Benchmark texts, made up here from a fixed seed.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace kelvane::bench {

// Prose-like lines of about 60 characters with CR LF endings; one line in ten is blank.
inline std::string TypicalText(std::size_t bytes, std::uint32_t seed = 1) {
  static const char* const kWords[] = {
      "the",    "river",  "ledger", "of",      "quiet",   "harbour", "a",      "lantern",
      "winter", "north",  "market", "copper",  "and",     "sails",   "early",  "morning",
      "we",     "found",  "every",  "letter",  "under",   "stone",   "bridge", "returned",
      "to",     "keeper", "mild",   "weather", "orchard", "granary", "west",   "tide"};
  std::mt19937 random(seed);
  std::string text;
  text.reserve(bytes + 128);
  while (text.size() < bytes) {
    if (random() % 10 == 0) {
      text += "\r\n";
      continue;
    }
    const std::size_t target = 50 + random() % 21;
    std::size_t line = 0;
    while (line < target) {
      const char* word = kWords[random() % (sizeof kWords / sizeof kWords[0])];
      if (line > 0) {
        text += ' ';
        ++line;
      }
      const std::string w(word);
      text += w;
      line += w.size();
    }
    text += random() % 3 == 0 ? ".\r\n" : ",\r\n";
  }
  return text;
}

inline std::string Chain(std::size_t height) {
  return std::string(height, '\r') + std::string(height, '\n');
}

// Deep CR/LF nestings that make the literal removal loop run one pass per level: "towers"
// in which two sibling pairs meet at every height up to theirs, and long matched chains.
inline std::string NestedText(std::size_t bytes, std::uint32_t seed = 2) {
  constexpr std::size_t kMaxHeight = 200;
  std::vector<std::string> towers(kMaxHeight + 1);
  towers[1] = "\r\n\r\n";
  for (std::size_t h = 2; h <= kMaxHeight; ++h) towers[h] = "\r" + towers[h - 1] + "\n" + Chain(h);
  std::mt19937 random(seed);
  std::string text;
  text.reserve(bytes + 80000);
  while (text.size() < bytes) {
    text += towers[20 + random() % (kMaxHeight - 19)];
    const std::size_t k = 100 + random() % 2900;
    text += Chain(k) + Chain(k);
    if (random() % 4 == 0) text += 'x';
  }
  return text;
}

// CR and LF in random order, with a rare letter: short runs, the costliest case per byte.
inline std::string DenseText(std::size_t bytes, std::uint32_t seed = 3) {
  std::mt19937 random(seed);
  std::string text;
  text.reserve(bytes);
  while (text.size() < bytes) {
    const unsigned pick = random() % 64;
    text += pick == 0 ? 'x' : (pick & 1) ? '\r' : '\n';
  }
  return text;
}

// A unit repeated to the size: "\r\r\n" nests one level deeper with every unit, the deepest
// state the analysis can be made to keep.
inline std::string RepeatedText(std::size_t bytes, const std::string& unit) {
  std::string text;
  text.reserve(bytes + unit.size());
  while (text.size() < bytes) text += unit;
  text.resize(bytes);
  return text;
}

// CR and LF only, in random order: the shortest runs, no letter to end a nesting.
inline std::string MixText(std::size_t bytes, std::uint32_t seed = 4) {
  std::mt19937 random(seed);
  std::string text(bytes, '\r');
  for (char& c : text) {
    if (random() & 1) c = '\n';
  }
  return text;
}

// Chains of alternating heights, each pair of heights meeting as siblings and inside one
// another, so that the analysis keeps many frames and the rewriting many undecided runs.
inline std::string AlternatingText(std::size_t bytes, std::uint32_t seed = 5) {
  std::mt19937 random(seed);
  std::string text;
  text.reserve(bytes + 64);
  while (text.size() < bytes) {
    const std::size_t low = 1 + random() % 3;
    const std::size_t high = low + 1 + random() % 3;
    text += random() % 2 ? "\r" : "";
    text += Chain(low) + Chain(high) + Chain(low) + Chain(high);
  }
  text.resize(bytes);
  return text;
}

}  // namespace kelvane::bench
