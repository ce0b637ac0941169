// Line breaks of any kind and texts of UTF-16 units, through the whole file path, against
// references written from their definitions.
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/remove_all_line_break.h"
#include "rewrite/session.h"
#include "rewrite/units.h"
#include "rewrite/utf16_text.h"
#include "support/literal_loop.h"
#include "support/paragraph_reference.h"
#include "support/test_support.h"

namespace kelvane {
namespace {

using test::ReadFile;
using test::RecordingReporter;
using test::TempDir;
using test::WriteFile;

// Unwrap in memory, the text in one piece: what a file's run must give.
std::string UnwrapWhole(const std::string& text, const ParagraphOptions& paragraphs,
                        LineBreaks breaks = LineBreaks::kAny) {
  RewriteOptions options;
  options.mode = RemovalMode::kUnwrap;
  options.lineBreaks = breaks;
  options.paragraphs = paragraphs;
  return Rewrite(text, options);
}

std::string RunOnFile(const TempDir& dir, const std::string& bytes, RemovalOptions options) {
  WriteFile(dir / "in", bytes);
  RecordingReporter reporter;
  RemoveAllLineBreak(dir / "in", dir / "out", options, reporter, {});
  EXPECT_TRUE(reporter.messages.empty()) << reporter.messages[0];
  return ReadFile(dir / "out");
}

std::string RandomText(std::mt19937& random, std::size_t length, const std::string& alphabet) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
  return text;
}

TEST(AnyLineBreak, RewritesAsItsDefinitionSays) {
  TempDir dir;
  std::mt19937 random(21);
  std::vector<std::string> texts = {"a\r\rb",          "a\n\nb",      "a\r\nb\rc\nd",
                                    "a\r\n\rb",        "\n\r",        "a\r\n\r\nb\n\n\nc\r",
                                    "no break at all", "line\nline\n"};
  for (int round = 0; round < 300; ++round) {
    texts.push_back(RandomText(random, 1 + random() % 40, round % 2 ? "\r\na" : "\r\naaaa"));
  }
  // Large enough for many pieces, with a CR at the end of some piece.
  texts.push_back(RandomText(random, (std::size_t{1} << 20) + 7, "\r\naaaaaaaaaaaa"));
  for (const std::string& text : texts) {
    for (const RemovalMode mode : test::LoopModes()) {
      const std::string expected = test::AnyBreaksByDefinition(text, mode);
      EXPECT_TRUE(RunOnFile(dir, text, {mode, LineBreaks::kAny, TextEncoding::kBytes}) == expected)
          << "mode " << static_cast<int>(mode) << " "
          << ::testing::PrintToString(text.substr(0, 60));
    }
  }
}

using test::EncodeUnits;

TEST(Utf16Text, RewritesUnitsAsTheLoopAndTheDefinitionSay) {
  TempDir dir;
  std::mt19937 random(22);
  // Letters outside ASCII, and units whose bytes are CR and LF without being them.
  const std::u16string alphabet = u"\r\n\r\na\u00e9\u20ac\u0d0a\u0a0d\u0d0d";
  std::vector<std::u16string> texts = {u"one\r\n\r\ntwo\r\nthree", u"\u20ac\r\n\r\n\r\n\u00e9",
                                       u"x\r\n\r\ny\r\r\n\nz", u"no break"};
  for (int round = 0; round < 200; ++round) {
    std::u16string text;
    const std::size_t length = 1 + random() % 40;
    for (std::size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    texts.push_back(text);
  }
  for (const std::u16string& body : texts) {
    const std::u16string text = u"\ufeff" + body;
    for (const bool bigEndian : {false, true}) {
      for (const std::string odd : {"", "\x0d"}) {
        const std::string bytes = EncodeUnits(text, bigEndian, odd);
        for (const RemovalMode mode : test::LoopModes()) {
          for (const LineBreaks breaks : {LineBreaks::kCrLf, LineBreaks::kAny}) {
            const std::u16string units = breaks == LineBreaks::kCrLf
                                             ? test::LiteralLoopOfUnits(text, mode)
                                             : test::AnyBreaksByDefinition(text, mode);
            EXPECT_TRUE(RunOnFile(dir, bytes, {mode, breaks, TextEncoding::kAuto}) ==
                        EncodeUnits(units, bigEndian, odd))
                << "mode " << static_cast<int>(mode) << (bigEndian ? " BE " : " LE ")
                << (breaks == LineBreaks::kAny ? "any " : "crlf ")
                << ::testing::PrintToString(bytes);
          }
        }
      }
    }
  }
}

TEST(Utf16Text, OnlyWithDetectionAndTheMarkAreUnitsTaken) {
  TempDir dir;
  // Without --encoding auto a UTF-16 text is bytes: 0D 00 0A 00 holds no CR LF.
  const std::string utf16 = EncodeUnits(u"\ufeffa\r\n\r\nb", false);
  EXPECT_EQ(RunOnFile(dir, utf16, {RemovalMode::kRemoveBreaks}), utf16);
  // A text without the mark stays bytes under detection too, UTF-8's mark included.
  const std::string utf8 =
      "\xef\xbb\xbf"
      "a\r\n\r\nb";
  EXPECT_EQ(
      RunOnFile(dir, utf8, {RemovalMode::kRemoveBreaks, LineBreaks::kCrLf, TextEncoding::kAuto}),
      "\xef\xbb\xbf"
      "ab");
  // An empty file still gives the words.
  EXPECT_EQ(RunOnFile(dir, "", {RemovalMode::kRemoveBreaks, LineBreaks::kAny, TextEncoding::kAuto}),
            "empty file");
}

// Under --encoding auto a text is UTF-16 by its mark, or without one by where its NUL bytes
// are (the high bytes of its Latin letters and line breaks); a UTF-32 text is neither.
TEST(Utf16Text, IsToldByItsMarkOrItsNulBytes) {
  struct Case {
    const char* what;
    std::string head;
    std::optional<Utf16Form> form;
  };
  const std::u16string czech =
      u"P\u0159\u00edli\u0161 \u017elu\u0165ou\u010dk\u00fd k\u016f\u0148\r\n";
  const Case cases[] = {
      {"a mark, little-endian", EncodeUnits(u"\ufeffab", false), Utf16Form{false, true}},
      {"a mark, big-endian", EncodeUnits(u"\ufeffab", true), Utf16Form{true, true}},
      {"no mark, little-endian", EncodeUnits(czech, false), Utf16Form{false, false}},
      {"no mark, big-endian", EncodeUnits(czech, true), Utf16Form{true, false}},
      {"no mark, Chinese with its line breaks", EncodeUnits(u"\u4e2d\u6587\r\n\u4e2d\r\n", false),
       Utf16Form{false, false}},
      {"UTF-32, its mark", std::string("\xff\xfe\0\0a\0\0\0", 8), std::nullopt},
      {"UTF-32, no mark", std::string("a\0\0\0b\0\0\0\n\0\0\0", 12), std::nullopt},
      {"UTF-8", "P\xc5\x99\xc3\xadli\xc5\xa1\r\n", std::nullopt},
      {"binary: a NUL beside a control", std::string("\x01\0\x02\0\x03\0", 6), std::nullopt},
      {"one NUL only", std::string("ab\0c", 4), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf16FormOf(c.head), c.form) << c.what;
}

// A UTF-16 text without a mark is unwrapped by its characters (č is 0D 01: no CR), and a
// UTF-32 one is refused, under --encoding auto.
TEST(Utf16Text, WithoutAMarkIsRewrittenByItsCharactersAndUtf32IsRefused) {
  TempDir dir;
  RemovalOptions unwrap{RemovalMode::kUnwrap, LineBreaks::kAny, TextEncoding::kAuto};
  EXPECT_EQ(RunOnFile(dir, EncodeUnits(u"a \u010d\nb\n\nc\n", false), unwrap),
            EncodeUnits(u"a \u010d b\n\nc\n", false));
  WriteFile(dir / "in", std::string("\xff\xfe\0\0a\0\0\0\n\0\0\0b\0\0\0", 16));
  RecordingReporter reporter;
  EXPECT_EQ(RemoveAllLineBreak(dir / "in", dir / "utf32", unwrap, reporter, {}),
            RemovalResult::kNotWritten);
  ASSERT_EQ(reporter.messages.size(), 1u);
  EXPECT_NE(reporter.messages[0].find("UTF-32"), std::string::npos) << reporter.messages[0];
  EXPECT_FALSE(std::filesystem::exists(dir / "utf32"));
}

// A file is written once on the guess that it is UTF-8 with no line ending in a hyphen, and
// written again where its survey shows otherwise: each case here breaks the guess.
TEST(LinesOfAFile, AreWrittenAgainWhereTheGuessIsWrong) {
  TempDir dir;
  struct Case {
    const char* what;
    RemovalMode mode;
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"a hyphen at a line's end looks the word up", RemovalMode::kUnwrap,
       "The kilo-\nmetres and kilometres.\n", "The kilometres and kilometres.\n"},
      {"a text that is not UTF-8 has no Han", RemovalMode::kUnwrap,
       "\xe4\xb8\xad\n\xe6\x96\x87 \xff\n", "\xe4\xb8\xad \xe6\x96\x87 \xff\n"},
      {"join copies a text without a line", RemovalMode::kJoin, " \t\r\n\n  \n", " \t\r\n\n  \n"},
      {"the guess holds", RemovalMode::kUnwrap, "\xe4\xb8\xad\n\xe6\x96\x87\n",
       "\xe4\xb8\xad\xe6\x96\x87\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunOnFile(dir, c.in, {c.mode, LineBreaks::kAny}), c.out) << c.what;
  }
  // Texts of several parts (each walked by the survey, then the rewriting), the guess right
  // and wrong, against the reference.
  std::mt19937 random(3);
  const std::vector<std::string> words = {"plain",        "words", "kilo-", "metres", "kilometres",
                                          "\xe4\xb8\xad", "\n",    "\r\n",  "\n\n",   " "};
  for (const bool hyphens : {false, true}) {
    std::string text;
    while (text.size() < (std::size_t{100} << 10)) {
      const std::string& word = words[random() % words.size()];
      if (!hyphens && word == "kilo-") continue;
      text += word;
      text += ' ';
    }
    for (const RemovalMode mode : {RemovalMode::kUnwrap, RemovalMode::kJoin}) {
      const std::string expected = mode == RemovalMode::kUnwrap
                                       ? UnwrapWhole(text, ParagraphOptions())
                                       : test::JoinLines(text, test::ParagraphRules());
      EXPECT_TRUE(RunOnFile(dir, text, {mode, LineBreaks::kAny}) == expected)
          << (hyphens ? "with" : "without") << " hyphens, mode " << static_cast<int>(mode);
    }
  }
}

// Most lines of a real text are plain (printable ASCII, no white space at either end) and are
// taken whole, runs of them joined without a look at each; texts of such lines mixed with
// every kind of line the rules look at, larger than a piece, give the reference's bytes under
// each set of options, written on a guess or surveyed first.
TEST(LinesOfAFile, PlainLinesTakenWholeGiveTheReferenceBytes) {
  TempDir dir;
  const std::vector<std::string> lines = {"Plain words in a row",
                                          "and more of them,",
                                          "Then a sentence ends.",
                                          "x",
                                          "kilo-",
                                          "metres",
                                          "kilometres",
                                          "well-",
                                          "Known",
                                          "- an item",
                                          "1. a numbered item",
                                          "a) a lettered item",
                                          "> a quote",
                                          ">> deeper",
                                          "  indented",
                                          "\tTabbed",
                                          "===",
                                          "# Heading",
                                          "\xe4\xb8\xad\xe6\x96\x87",
                                          "",
                                          "   ",
                                          "ends with space ",
                                          " starts with space",
                                          "Best regards,",
                                          "Morgan",
                                          "2 -",
                                          "4 apples"};
  const std::vector<std::string> breaks = {"\n", "\r\n", "\r\n", "\r"};
  struct Setting {
    const char* what;
    RemovalMode mode;
    LineBreaks breaks;
    ParagraphOptions paragraphs;
  };
  const auto with = [](auto change) {
    ParagraphOptions options;
    change(options);
    return options;
  };
  const std::vector<Setting> settings = {
      {"unwrap", RemovalMode::kUnwrap, LineBreaks::kAny, {}},
      {"unwrap, CR LF only", RemovalMode::kUnwrap, LineBreaks::kCrLf,
       with([](ParagraphOptions& o) { o.lineBreaks = LineBreaks::kCrLf; })},
      {"unwrap, no structure", RemovalMode::kUnwrap, LineBreaks::kAny,
       with([](ParagraphOptions& o) { o.structure = false; })},
      {"unwrap, short lines kept", RemovalMode::kUnwrap, LineBreaks::kAny,
       with([](ParagraphOptions& o) { o.keepShortLines = true; })},
      {"unwrap, hyphens joined", RemovalMode::kUnwrap, LineBreaks::kAny,
       with([](ParagraphOptions& o) { o.hyphens = Hyphens::kJoin; })},
      {"join", RemovalMode::kJoin, LineBreaks::kAny, {}},
      {"join with nothing", RemovalMode::kJoin, LineBreaks::kAny,
       with([](ParagraphOptions& o) { o.joinWith = ""; })},
      {"join with CR LF", RemovalMode::kJoin, LineBreaks::kAny,
       with([](ParagraphOptions& o) { o.joinWith = "\r\n"; })},
      {"join with LF", RemovalMode::kJoin, LineBreaks::kAny,
       with([](ParagraphOptions& o) { o.joinWith = "\n"; })},
      {"join with CR LF, CR LF only", RemovalMode::kJoin, LineBreaks::kCrLf,
       with([](ParagraphOptions& o) {
         o.lineBreaks = LineBreaks::kCrLf;
         o.joinWith = "\r\n";
       })},
  };
  std::mt19937 random(11);
  struct Text {
    const char* what;
    std::string bytes;
  };
  std::vector<Text> texts = {{"mostly plain lines", ""}, {"every kind of line", ""}};
  for (Text& text : texts) {
    while (text.bytes.size() < (std::size_t{300} << 10)) {
      // Mostly plain: long runs of the first lines, as a real text has.
      const std::size_t kinds = &text == &texts[0] && random() % 8 != 0 ? 4 : lines.size();
      text.bytes += lines[random() % kinds];
      text.bytes += breaks[random() % breaks.size()];
    }
  }
  // Joined with what parted them, plain lines come back as they were: no change to tell. One
  // break of another kind among them is a change, wherever it is.
  texts.push_back({"plain lines, LF", "Plain words\nand more\nx\nThen the end.\n"});
  texts.push_back(
      {"plain lines, CR LF but one", "Plain words\r\nand more\nx\r\nThen the end.\r\n"});
  for (const Text& text : texts) {
    for (const Setting& s : settings) {
      test::ParagraphRules rules;
      rules.anyBreak = s.breaks == LineBreaks::kAny;
      rules.structure = s.paragraphs.structure;
      rules.keepShortLines = s.paragraphs.keepShortLines;
      const Hyphens h = s.paragraphs.hyphens;
      rules.hyphens = h == Hyphens::kKeep   ? test::Hyphens::kKeep
                      : h == Hyphens::kJoin ? test::Hyphens::kJoin
                                            : test::Hyphens::kAuto;
      rules.joinWith = s.paragraphs.joinWith;
      const std::string expected = s.mode == RemovalMode::kUnwrap
                                       ? UnwrapWhole(text.bytes, s.paragraphs, s.breaks)
                                       : test::JoinLines(text.bytes, rules);
      RemovalOptions options{s.mode, s.breaks};
      options.paragraphs = s.paragraphs;
      WriteFile(dir / "in", text.bytes);
      RecordingReporter reporter;
      const RemovalResult result = RemoveAllLineBreak(dir / "in", dir / "out", options, reporter);
      EXPECT_TRUE(reporter.messages.empty()) << s.what << ", " << text.what;
      EXPECT_TRUE(ReadFile(dir / "out") == expected) << s.what << ", " << text.what;
      EXPECT_EQ(result,
                expected == text.bytes ? RemovalResult::kUnchanged : RemovalResult::kChanged)
          << s.what << ", " << text.what;
    }
  }
}

// Unwrap and join read a UTF-16 text's characters: the letters, CJK and hyphens their rules
// look at, pairs of surrogates included; the mark, the byte order and an odd last byte come
// back as they were.
TEST(Utf16Text, LinesAreRewrittenByTheirCharacters) {
  TempDir dir;
  struct Case {
    const char* what;
    std::u16string in;
    std::u16string out;
    RemovalMode mode = RemovalMode::kUnwrap;
    std::string odd = "";
    std::string joinWith = " ";
  };
  const std::vector<Case> cases = {
      {"Han joins Han without a space", u"\ufeff\u8fd9\u662f\n\u4e00\u4e2a\u53e5\u5b50\u3002\n",
       u"\ufeff\u8fd9\u662f\u4e00\u4e2a\u53e5\u5b50\u3002\n"},
      {"a character of two units is one character", u"\ufeff\U00020000\r\n\U00020001",
       u"\ufeff\U00020000\U00020001"},
      {"a hyphenated word found whole is joined", u"\ufeffThe kilo-\nmetres and kilometres.\n",
       u"\ufeffThe kilometres and kilometres.\n"},
      {"a lone surrogate leaves ASCII letters only, and comes back", u"\ufeff\u4e2d\n\u6587\xd800",
       u"\ufeff\u4e2d \u6587\xd800"},
      {"an odd last byte stays last", u"\ufeffa\nb\n", u"\ufeffa b\n", RemovalMode::kUnwrap, "z"},
      {"a text the rules leave alone comes back", u"\ufeffone line\r\n\r\n",
       u"\ufeffone line\r\n\r\n"},
      {"join puts its string between lines", u"\ufeff- a\n- b\n", u"\ufeff- a, - b\n",
       RemovalMode::kJoin, "", ", "},
      {"a byte of --join-with that starts no character is a unit", u"\ufeffa\nb", u"\ufeffa\u00ffb",
       RemovalMode::kJoin, "", "\xff"},
  };
  for (const bool bigEndian : {false, true}) {
    for (const Case& c : cases) {
      RemovalOptions options{c.mode, LineBreaks::kAny, TextEncoding::kAuto};
      options.paragraphs.joinWith = c.joinWith;
      EXPECT_EQ(RunOnFile(dir, EncodeUnits(c.in, bigEndian, c.odd), options),
                EncodeUnits(c.out, bigEndian, c.odd))
          << c.what << (bigEndian ? ", big-endian" : "");
    }
  }
}

}  // namespace
}  // namespace kelvane
