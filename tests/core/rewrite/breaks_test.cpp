#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/error_trap.h"
#include "rewrite/breaks/line_breaks.h"
#include "rewrite/breaks/number_stack.h"
#include "support/literal_loop.h"
#include "support/test_support.h"

namespace kelvane {
namespace {

using test::Literal;
using test::LiteralLoop;

// Both readings, with the text cut into pieces of the given sizes (cycled) and a tiny
// output buffer, so that every seam and every flush is crossed. With speculate, mode 2's
// second reading writes as if every pair went, as it does before its analysis is complete.
// nestingMemory bounds what mode 2 keeps in memory. changed receives the count of line breaks
// the rewriting says it changed.
std::string RewriteInPieces(const std::string& text, RemovalMode mode,
                            const std::vector<std::size_t>& sizes, BreakAnalysis* seen = nullptr,
                            std::size_t nestingMemory = kNestingMemory, bool speculate = false,
                            std::uint64_t* changed = nullptr) {
  auto feedAll = [&](auto&& feed) {
    std::size_t at = 0;
    for (std::size_t k = 0; at < text.size(); ++k) {
      const std::size_t n = std::min(sizes[k % sizes.size()], text.size() - at);
      feed(std::string_view(text).substr(at, n));
      at += n;
    }
  };
  BreakAnalyzer analyzer(mode, nestingMemory);
  feedAll([&](std::string_view piece) { analyzer.Feed(piece); });
  const BreakAnalysis analysis = analyzer.Finish();
  if (seen) *seen = analysis;
  std::string out;
  StringWriter writer(out);
  OutputBuffer buffer(writer, 3);
  BreakRewriter rewriter(mode, speculate ? BreakAnalysis::Speculation() : analysis, buffer,
                         nestingMemory);
  feedAll([&](std::string_view piece) { rewriter.Feed(piece); });
  rewriter.Finish();
  buffer.Flush();
  if (changed) *changed = rewriter.BreaksChanged();
  return out;
}

// The line breaks the literal loop changed: each removed break is two bytes fewer, each
// replaced one one byte fewer.
std::uint64_t BreaksChangedBy(const std::string& text, const std::string& result,
                              RemovalMode mode) {
  const std::uint64_t shorter = text.size() - result.size();
  switch (mode) {
    case RemovalMode::kCollapseBreaks:
    case RemovalMode::kRemoveBreaks:
      return shorter / 2;
    case RemovalMode::kBreaksToSpaces:
      return shorter;
    case RemovalMode::kUnwrap:
    case RemovalMode::kJoin:
      break;
  }
  ADD_FAILURE() << "no mode of the loop: " << ModeNumber(mode);
  return 0;
}

// Mode 2 as a file larger than its first pieces is written: the analysis alone up to split,
// then the guess that every pair goes written while the analysis finishes in the same walk.
std::string GuessWhileAnalysing(const std::string& text, std::size_t split, BreakAnalysis& analysis,
                                std::size_t nestingMemory, std::uint64_t& changed) {
  BreakAnalyzer analyzer(RemovalMode::kRemoveBreaks, nestingMemory);
  const std::string_view all(text);
  analyzer.Feed(all.substr(0, split));
  std::string out;
  StringWriter writer(out);
  OutputBuffer buffer(writer, 3);
  BreakRewriter rewriter(RemovalMode::kRemoveBreaks, BreakAnalysis::Speculation(), buffer,
                         nestingMemory);
  rewriter.Feed(all.substr(0, split));
  // Uneven pieces, so that runs and lone breaks are cut at every place.
  for (std::size_t at = split, n = 1; at < text.size(); at += n, n = n % 7 + 1) {
    FeedTogether(rewriter, analyzer, all.substr(at, n));
  }
  rewriter.Finish();
  buffer.Flush();
  analysis = analyzer.Finish();
  changed = rewriter.BreaksChanged();
  return out;
}

// A few bytes of memory for mode 2's nesting: everything deeper goes through the scratch file.
constexpr std::size_t kTinyMemory = 64;

void ExpectLikeLiteral(const std::string& text) {
  for (const RemovalMode mode : test::LoopModes()) {
    const Literal expected = LiteralLoop(text, mode);
    BreakAnalysis analysis;
    std::uint64_t changed = 0;
    ASSERT_EQ(RewriteInPieces(text, mode, {1 << 20}, &analysis, kNestingMemory, false, &changed),
              expected.text)
        << "mode " << static_cast<int>(mode) << " text " << ::testing::PrintToString(text);
    // What the dry run reports is counted by the mode's rewriting.
    ASSERT_EQ(changed, BreaksChangedBy(text, expected.text, mode))
        << "mode " << static_cast<int>(mode) << " text " << ::testing::PrintToString(text);
    ASSERT_EQ(analysis.hasDoubleBreak, expected.passes > 0);
    if (mode != RemovalMode::kRemoveBreaks) continue;
    ASSERT_EQ(analysis.passes, expected.passes);
    ASSERT_EQ(RewriteInPieces(text, mode, {1 << 20}, nullptr, kTinyMemory), expected.text)
        << "spilled: " << ::testing::PrintToString(text);
    // The guess that every pair goes is right exactly when the analysis says so.
    if (analysis.hasDoubleBreak) {
      const bool guessed =
          RewriteInPieces(text, mode, {1 << 20}, nullptr, kNestingMemory, true) == expected.text;
      ASSERT_TRUE(!analysis.EveryPairGoes() || guessed) << ::testing::PrintToString(text);
    }
    // The same guess written while the analysis finishes, from the start and from the middle.
    for (const std::size_t split : {std::size_t{0}, text.size() / 2}) {
      for (const std::size_t memory : {kNestingMemory, kTinyMemory}) {
        BreakAnalysis together;
        std::uint64_t guessedChanged = 0;
        const std::string guessed =
            GuessWhileAnalysing(text, split, together, memory, guessedChanged);
        ASSERT_EQ(together.hasDoubleBreak, analysis.hasDoubleBreak);
        ASSERT_EQ(together.passes, analysis.passes);
        ASSERT_EQ(together.highestPair, analysis.highestPair) << ::testing::PrintToString(text);
        ASSERT_TRUE(!analysis.EveryPairGoes() || guessed == expected.text)
            << "split " << split << ": " << ::testing::PrintToString(text);
        ASSERT_TRUE(!analysis.EveryPairGoes() || guessedChanged == changed)
            << "split " << split << ": " << ::testing::PrintToString(text);
      }
    }
  }
}

struct Example {
  int mode;
  std::string input;
  std::string expected;
};

// Named in test lists by mode and input, not by the bytes of the object.
void PrintTo(const Example& e, std::ostream* out) {
  *out << "mode " << e.mode << " " << ::testing::PrintToString(e.input);
}

class LineBreakExamples : public ::testing::TestWithParam<Example> {};

TEST_P(LineBreakExamples, RewriteAsTheLoopDoes) {
  const Example& e = GetParam();
  const auto mode = static_cast<RemovalMode>(e.mode);
  EXPECT_EQ(RemoveLineBreaks(e.input, mode), e.expected);
  EXPECT_EQ(LiteralLoop(e.input, mode).text, e.expected);  // the reference agrees too
}

INSTANTIATE_TEST_SUITE_P(
    Examples, LineBreakExamples,
    ::testing::Values(
        Example{1, "a\r\n\r\n\r\nb", "a\r\nb"}, Example{1, "a\r\nb\r\n\r\nc", "a\r\nb\r\nc"},
        Example{2, "a\r\n\r\nb\r\nc", "abc"}, Example{2, "a\r\nb", "a\r\nb"},
        Example{3, "a\r\n\r\nb", "a  b"}, Example{3, "a\r\nb\r\nc", "a\r\nb\r\nc"},
        Example{2, "x\r\n\r\ny\r\r\n\nz", "xy\r\nz"},
        // LF-only endings and lone CRs and LFs are never touched.
        Example{1, "a\n\n\n\nb\n", "a\n\n\n\nb\n"}, Example{2, "a\n\n\n\nb\n", "a\n\n\n\nb\n"},
        Example{3, "a\r\rb\n\nc", "a\r\rb\n\nc"}, Example{3, "a\r\r\n\r\n\nb", "a\r  \nb"},
        // A text without a double break comes out byte for byte, nothing added.
        Example{1, "", ""}, Example{2, "no breaks", "no breaks"},
        Example{3, "ends\r\n", "ends\r\n"}, Example{1, "empty file", "empty file"},
        // Mode 2 passes: CR CR LF LF only joins after the inner break goes.
        Example{2, "\r\r\n\r\n\n", "\r\n"}, Example{2, "\r\n\r\n\r\r\n\n\r\r\n\n", ""}),
    [](const ::testing::TestParamInfo<Example>& param) {
      return "Mode" + std::to_string(param.param.mode) + "Case" + std::to_string(param.index);
    });

TEST(LineBreaks, EveryShortTextOverCrLfAndALetter) {
  // Every text of up to 10 characters over CR, LF and 'a'.
  const char alphabet[] = {'\r', '\n', 'a'};
  for (std::size_t length = 0; length <= 10; ++length) {
    std::vector<int> digits(length, 0);
    for (;;) {
      std::string text(length, ' ');
      for (std::size_t i = 0; i < length; ++i) text[i] = alphabet[digits[i]];
      ExpectLikeLiteral(text);
      if (::testing::Test::HasFatalFailure()) return;
      std::size_t i = 0;
      while (i < length && ++digits[i] == 3) digits[i++] = 0;
      if (i == length) break;
    }
  }
}

TEST(LineBreaks, RandomLongerTexts) {
  std::mt19937 random(20260812);
  for (int round = 0; round < 3000; ++round) {
    const std::size_t length = 10 + random() % 300;
    const int letterWeight = static_cast<int>(random() % 4);  // 0: CR and LF only
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
      const auto pick = random() % (2 + static_cast<unsigned>(letterWeight));
      text.push_back(pick == 0 ? '\r' : pick == 1 ? '\n' : 'a');
    }
    ExpectLikeLiteral(text);
    if (HasFatalFailure()) return;
  }
}

// Texts that make the literal loop run many passes: CR LF read as brackets, nested deep.
std::string Chain(int height) { return std::string(height, '\r') + std::string(height, '\n'); }

// Two sibling pairs meet at every height from 1 to `height`: the loop runs `height` passes.
std::string Tower(int height) {
  if (height == 1) return "\r\n\r\n";
  return "\r" + Tower(height - 1) + "\n" + Chain(height);
}

std::string RandomBalanced(std::mt19937& random, int pairs) {
  std::string text;
  int open = 0;
  for (int placed = 0; placed < pairs || open > 0;) {
    if (placed < pairs && (open == 0 || random() % 2 == 0)) {
      text.push_back('\r');
      ++open;
      ++placed;
    } else {
      text.push_back('\n');
      --open;
    }
  }
  return text;
}

TEST(LineBreaks, DeepNestings) {
  for (int height : {1, 2, 3, 7, 20, 45}) {
    const std::string tower = Tower(height);
    ExpectLikeLiteral(tower);
    ExpectLikeLiteral("a" + tower + "b" + Chain(height) + tower + "\r");
    BreakAnalysis analysis;
    RewriteInPieces(tower, RemovalMode::kRemoveBreaks, {1 << 20}, &analysis);
    EXPECT_EQ(analysis.passes, static_cast<std::uint64_t>(height));
  }
  ExpectLikeLiteral(Chain(500));
  ExpectLikeLiteral(Chain(500) + Chain(500));
  ExpectLikeLiteral("\r\n" + Chain(300) + Chain(300) + "\n\r" + Chain(2) + Chain(2));
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::string text = RandomBalanced(random, 1 + static_cast<int>(random() % 200));
    if (random() % 2) text += RandomBalanced(random, 1 + static_cast<int>(random() % 50));
    if (random() % 3 == 0) text.insert(random() % text.size(), random() % 2 ? "\r" : "\n");
    ExpectLikeLiteral(text);
    if (HasFatalFailure()) return;
  }
}

TEST(LineBreaks, PiecesDoNotChangeTheResult) {
  std::mt19937 random(99);
  const std::vector<std::vector<std::size_t>> cuts = {{1}, {2}, {3}, {1, 4}, {5, 1, 2}, {7}, {64}};
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const std::size_t length = random() % 400;
    for (std::size_t i = 0; i < length; ++i) {
      const auto pick = random() % 5;
      text.push_back(pick < 2 ? '\r' : pick < 4 ? '\n' : 'a');
    }
    if (round % 4 == 0) text = "x" + Tower(1 + static_cast<int>(random() % 9)) + text;
    for (const RemovalMode mode : test::LoopModes()) {
      const std::string whole = LiteralLoop(text, mode).text;
      for (const auto& sizes : cuts) {
        ASSERT_EQ(RewriteInPieces(text, mode, sizes), whole)
            << "mode " << static_cast<int>(mode) << " text " << ::testing::PrintToString(text);
      }
    }
  }
}

TEST(NumberStack, GivesBackWhatWasPushedInOrderAcrossTheScratchFile) {
  NumberStack spilled(40);  // a few numbers in memory, the rest in the file
  std::vector<std::uint64_t> plain;
  std::mt19937_64 random(5);
  for (int op = 0; op < 20000; ++op) {
    // Mostly growing, then mostly shrinking, so that blocks go out and come back often;
    // numbers of every length, from one byte to ten.
    const bool push = plain.empty() || random() % 100 < (op < 10000 ? 70 : 30);
    if (push) {
      const std::uint64_t value = random() >> (random() % 64);
      spilled.Push(value);
      plain.push_back(value);
    } else {
      ASSERT_EQ(spilled.Top(), plain.back());
      ASSERT_EQ(spilled.Pop(), plain.back());
      plain.pop_back();
    }
    ASSERT_EQ(spilled.empty(), plain.empty());
  }
  spilled.Clear();
  EXPECT_TRUE(spilled.empty());
}

// An unknown mode, and a mode that rewrites lines, are no mode of the removal loop.
TEST(LineBreaks, RefusesAModeThatIsNotTheLoops) {
  std::vector<RemovalMode> refused = {static_cast<RemovalMode>(0), static_cast<RemovalMode>(-1),
                                      test::NoMode()};
  for (const ModeDescription& described : kModes) {
    if (!described.loop) refused.push_back(described.mode);
  }
  for (const RemovalMode mode : refused) {
    EXPECT_THROW(BreakAnalyzer{mode}, Failure) << ModeNumber(mode);
    EXPECT_THROW(RemoveLineBreaks("a\r\n\r\nb", mode), Failure) << ModeNumber(mode);
  }
}

}  // namespace
}  // namespace kelvane
