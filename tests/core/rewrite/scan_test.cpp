// The scans over 16-byte blocks give what a byte at a time gives, at every length and at
// every place a block can begin, for the bytes they look for and the bytes around them. This
// file is built three ways: with the processor's blocks, with the plain ones
// (KELVANE_SCALAR_BLOCKS), and for ARM with NEON (scripts/prove.sh arm).
#include "rewrite/simd/scan.h"

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace kelvane {
namespace {

// Texts of the bytes that matter to the scans (and a few that only look like them), at every
// length up to three blocks and a few longer, starting at every offset of a block.
std::vector<std::string> Texts() {
  const std::string bytes = std::string(
      "\r\n \t~\x7f\x1f\x80\xff\x0d\x0a"
      "aZ\x00",
      14);
  std::mt19937 random(16);
  std::vector<std::string> texts;
  for (std::size_t size = 0; size < 52; ++size) {
    for (int k = 0; k < 12; ++k) {
      std::string text(size, 'a');
      // Mostly one kind of byte, with the others sprinkled in: the scans' stops come late.
      for (char& c : text) {
        if (random() % (k + 2) == 0) c = bytes[random() % bytes.size()];
      }
      texts.push_back(text);
    }
  }
  for (const std::size_t size : {100u, 257u, 1000u}) {
    std::string text(size, 'a');
    text[size - 1] = '\r';
    texts.push_back(text);
    text[size / 2] = '\n';
    texts.push_back(text);
  }
  return texts;
}

template <class Check>
void EveryPlace(Check check) {
  for (const std::string& text : Texts()) {
    for (std::size_t from = 0; from <= std::min<std::size_t>(text.size(), 17); ++from) {
      check(std::string_view(text).substr(from));
    }
  }
}

TEST(Scans, FindWhatAByteLoopFinds) {
  EveryPlace([](std::string_view t) {
    const char* p = t.data();
    const char* end = p + t.size();
    const auto crOrLf = std::find_if(p, end, [](char c) { return c == '\r' || c == '\n'; });
    EXPECT_EQ(FindCrOrLf(p, end), crOrLf) << ::testing::PrintToString(std::string(t));
    const std::size_t at = t.find("\r\n\r\n");
    EXPECT_EQ(FindDoubleBreak(p, end), at == std::string_view::npos ? nullptr : p + at)
        << ::testing::PrintToString(std::string(t));
    const std::size_t printable = std::find_if(t.begin(), t.end(),
                                               [](char c) {
                                                 const auto b = static_cast<unsigned char>(c);
                                                 return b < 0x20 || b > 0x7E;
                                               }) -
                                  t.begin();
    EXPECT_EQ(PrintableRun(t), printable) << ::testing::PrintToString(std::string(t));
    const std::size_t ascii =
        std::find_if(t.begin(), t.end(),
                     [](char c) {
                       return static_cast<unsigned char>(c) >= 0x80 || c == '\r' || c == '\n';
                     }) -
        t.begin();
    EXPECT_EQ(AsciiInLineRun(t), ascii) << ::testing::PrintToString(std::string(t));
    if (!t.empty()) {
      const auto run = std::find_if(p, end, [&](char c) { return c != *p; });
      EXPECT_EQ(RunEnd(p, end), run) << ::testing::PrintToString(std::string(t));
    }
  });
}

TEST(Scans, CopyUpToTheBreakTheyFind) {
  EveryPlace([](std::string_view t) {
    for (const bool alsoLf : {false, true}) {
      std::string out;
      StringWriter writer(out);
      // A small buffer, so that the room it gives runs out inside a block too.
      OutputBuffer buffer(writer, 4096 + 5);
      const char* p = t.data();
      const char* end = p + t.size();
      const char* stop =
          alsoLf ? PutUntilBreak<true>(p, end, buffer) : PutUntilBreak<false>(p, end, buffer);
      buffer.Flush();
      const auto expected =
          std::find_if(p, end, [&](char c) { return c == '\r' || (alsoLf && c == '\n'); });
      EXPECT_EQ(stop, expected) << ::testing::PrintToString(std::string(t));
      EXPECT_EQ(out, std::string(p, expected)) << ::testing::PrintToString(std::string(t));
    }
  });
}

TEST(Scans, ShadowUnitsInBothByteOrders) {
  EveryPlace([](std::string_view t) {
    const auto* raw = reinterpret_cast<const unsigned char*>(t.data());
    const std::size_t count = t.size() / 2;
    for (const bool bigEndian : {false, true}) {
      std::string shadow(count, '?');
      ShadowOfUnits(raw, count, bigEndian, shadow.data());
      for (std::size_t i = 0; i < count; ++i) {
        const unsigned unit =
            bigEndian ? (raw[2 * i] << 8 | raw[2 * i + 1]) : (raw[2 * i] | raw[2 * i + 1] << 8);
        const char expected = unit == 13 ? '\r' : unit == 10 ? '\n' : 'a';
        ASSERT_EQ(shadow[i], expected) << i << " of " << ::testing::PrintToString(std::string(t));
      }
    }
  });
}

}  // namespace
}  // namespace kelvane
