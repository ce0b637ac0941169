// The page's C functions give the references' bytes: the page feeds each reading it is asked
// for in pieces and keeps the text itself where the session says nothing was written.
#include "web/kelvane_web.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/remove_all_line_break.h"
#include "rewrite/session.h"
#include "support/paragraph_reference.h"
#include "support/test_support.h"
#include "support/text_cases.h"

namespace kelvane {
namespace {

struct Result {
  std::string output;
  bool changed = false;
  int readings = 0;
};

// As the page's worker does: every reading from the text's start, cut into pieces of the
// given sizes (cycled), until the reading has seen enough.
Result RunAsThePage(const std::string& text, const RewriteOptions& options,
                    const std::vector<std::size_t>& sizes) {
  const int hyphens = options.paragraphs.hyphens == Hyphens::kKeep   ? 0
                      : options.paragraphs.hyphens == Hyphens::kJoin ? 1
                                                                     : 2;
  const std::string& joinWith = options.paragraphs.joinWith;
  KvSession* session =
      kv_new(static_cast<int>(options.mode), options.lineBreaks == LineBreaks::kAny ? 1 : 0,
             options.encoding == TextEncoding::kAuto ? 1 : 0, options.paragraphs.structure ? 1 : 0,
             options.paragraphs.keepShortLines ? 1 : 0, hyphens, joinWith.data(),
             static_cast<int>(joinWith.size()), static_cast<int>(options.paragraphs.kind), "", 0);
  EXPECT_NE(session, nullptr);
  Result result;
  if (session == nullptr) return result;
  const auto take = [&] {
    const int n = kv_take_output(session);
    result.output.append(kv_output(session), static_cast<std::size_t>(n));
  };
  int reading;
  while ((reading = kv_next_reading(session)) > 0) {
    ++result.readings;
    if (reading == 2) result.output.clear();  // a guess's output is dropped
    std::size_t at = 0;
    bool ended = true;
    for (std::size_t k = 0; at < text.size(); ++k) {
      const std::size_t n = std::min(sizes[k % sizes.size()], text.size() - at);
      std::copy_n(text.data() + at, n, kv_piece(session, static_cast<int>(n)));
      at += n;
      const int more = kv_feed(session, static_cast<int>(n));
      EXPECT_GE(more, 0) << kv_error(session);
      if (reading == 1) {
        EXPECT_EQ(kv_take_output(session), 0);  // a look writes nothing
      }
      take();
      if (more <= 0) {
        ended = at == text.size();
        break;
      }
    }
    EXPECT_EQ(kv_end_reading(session, ended ? 1 : 0), 0) << kv_error(session);
    take();
  }
  EXPECT_EQ(reading, 0) << kv_error(session);
  result.changed = kv_changed(session) == 1;
  if (kv_keeps_text(session) == 1) result.output = text;  // the page keeps it
  kv_free(session);
  return result;
}

const std::vector<std::vector<std::size_t>> kPieces = {{1u << 16}, {1}, {3, 5}};

TEST(KvSession, GivesTheLoopsBytesInEveryModeAndAnyPieces) {
  for (const test::TextCase& c : test::TextCases()) {
    RewriteOptions options;
    options.mode = c.options.mode;
    options.lineBreaks = c.options.lineBreaks;
    options.encoding = c.options.encoding;
    const std::string expected = c.Expected();
    for (const std::vector<std::size_t>& pieces : kPieces) {
      const Result result = RunAsThePage(c.bytes, options, pieces);
      EXPECT_EQ(result.output, expected)
          << ::testing::PrintToString(c.bytes) << " mode " << static_cast<int>(c.options.mode);
      EXPECT_EQ(result.changed, expected != c.bytes);
      // A text the loop leaves alone is looked at once and not written; any other is looked
      // at and written (mode 2 may guess and write again).
      EXPECT_EQ(result.readings > 1, result.changed);
    }
  }
}

TEST(KvSession, UnwrapsAndJoinsAsTheNativeSessionInAnyPieces) {
  const std::vector<std::string> tokens = {
      "word", "Plain",        " ",     "\t",     "-",          "\n",   "\r\n", "\r", "> ", "- ",
      "1. ",  "\xe4\xb8\xad", "kilo-", "metres", "kilometres", "\n\n", "\xff"};
  std::mt19937 random(5);
  std::vector<std::string> texts = {"", "one\ntwo\n", " \n\t\n", "kilo-\nmetres kilometres\n"};
  for (int i = 0; i < 60; ++i) {
    std::string text;
    for (int k = 0; k < 30; ++k) text += tokens[random() % tokens.size()];
    texts.push_back(text);
  }
  // Written on a guess (which a text not UTF-8, or with a line ending in a hyphen, proves
  // wrong), or looked at first (short lines kept).
  struct Setting {
    RemovalMode mode;
    bool structure;
    Hyphens hyphens;
    test::Hyphens referenceHyphens;
    std::string joinWith;
    bool keepShortLines = false;
  };
  const std::vector<Setting> settings = {
      {RemovalMode::kUnwrap, true, Hyphens::kAuto, test::Hyphens::kAuto, " "},
      {RemovalMode::kUnwrap, false, Hyphens::kJoin, test::Hyphens::kJoin, " "},
      {RemovalMode::kUnwrap, true, Hyphens::kAuto, test::Hyphens::kAuto, " ", true},
      {RemovalMode::kJoin, true, Hyphens::kAuto, test::Hyphens::kAuto, " "},
      {RemovalMode::kJoin, true, Hyphens::kAuto, test::Hyphens::kAuto, ""},
  };
  for (const Setting& s : settings) {
    RewriteOptions options;
    options.lineBreaks = LineBreaks::kAny;
    options.mode = s.mode;
    options.paragraphs.structure = s.structure;
    options.paragraphs.hyphens = s.hyphens;
    options.paragraphs.joinWith = s.joinWith;
    options.paragraphs.keepShortLines = s.keepShortLines;
    test::ParagraphRules rules;
    rules.keepShortLines = s.keepShortLines;
    rules.structure = s.structure;
    rules.hyphens = s.referenceHyphens;
    rules.joinWith = s.joinWith;
    for (const std::string& text : texts) {
      const std::string expected =
          s.mode == RemovalMode::kUnwrap ? Rewrite(text, options) : test::JoinLines(text, rules);
      for (const std::vector<std::size_t>& pieces : kPieces) {
        const Result result = RunAsThePage(text, options, pieces);
        EXPECT_EQ(result.output, expected) << ::testing::PrintToString(text);
        EXPECT_EQ(result.changed, expected != text) << ::testing::PrintToString(text);
      }
    }
  }
}

// A UTF-16 text unwrapped and joined as kelvane-cli's file path does it (--encoding auto),
// both byte orders, its units cut anywhere between pieces.
TEST(KvSession, UnwrapsAndJoinsUtf16AsTheFilePathDoes) {
  test::TempDir dir;
  const std::vector<std::u16string> texts = {
      u"\ufeffThe kilo-\nmetres and kilometres.\n\n\u8fd9\u662f\n\u4e00\u4e2a\r\n",
      u"\ufeff\U00020000\r\n\U00020001\n- item\n  more\n",
      std::u16string(u"\ufeff") + char16_t{0xD800} + u" lone\nsurrogate\n", u"\ufeff",
      u"no mark\nat all\n"};
  for (const std::u16string& units : texts) {
    for (const bool bigEndian : {false, true}) {
      for (const std::string odd : {"", "\x41"}) {
        const std::string text = test::EncodeUnits(units, bigEndian, odd);
        for (const RemovalMode mode : {RemovalMode::kUnwrap, RemovalMode::kJoin}) {
          RemovalOptions file{mode, LineBreaks::kAny, TextEncoding::kAuto};
          test::WriteFile(dir / "in", text);
          test::RecordingReporter reporter;
          RemoveAllLineBreak(dir / "in", dir / "out", file, reporter);
          const std::string expected = test::ReadFile(dir / "out");
          RewriteOptions options;
          options.mode = mode;
          options.lineBreaks = LineBreaks::kAny;
          options.encoding = TextEncoding::kAuto;
          for (const std::vector<std::size_t>& pieces : kPieces) {
            EXPECT_EQ(RunAsThePage(text, options, pieces).output, expected)
                << ::testing::PrintToString(text) << " mode " << static_cast<int>(mode);
          }
        }
      }
    }
  }
}

TEST(KvSession, RefusesAModeItDoesNotKnow) {
  EXPECT_EQ(kv_new(9, 1, 0, 1, 0, 2, " ", 1, 0, "", 0), nullptr);
}

}  // namespace
}  // namespace kelvane

namespace kelvane {
namespace {

// The page passes each file's name: unwrap takes a .md file as Markdown, whose two trailing
// spaces keep their break, and a kind given outright over the name.
TEST(KvSession, UnwrapTakesTheKindFromTheFilesName) {
  const std::string text = "Two spaces  \nbreak a line here.\n";
  struct Case {
    int kind;
    std::string name;
    std::string out;
  };
  const Case cases[] = {
      {0, "notes.md", text},
      {0, "notes.txt", "Two spaces break a line here.\n"},
      {1, "notes.md", "Two spaces break a line here.\n"},
      {2, "notes.txt", text},
  };
  for (const Case& c : cases) {
    KvSession* session = kv_new(static_cast<int>(RemovalMode::kUnwrap), 1, 0, 1, 0, 2, " ", 1,
                                c.kind, c.name.data(), static_cast<int>(c.name.size()));
    ASSERT_NE(session, nullptr);
    std::string output;
    for (int reading; (reading = kv_next_reading(session)) > 0;) {
      if (reading == 2) output.clear();
      char* piece = kv_piece(session, static_cast<int>(text.size()));
      std::copy(text.begin(), text.end(), piece);
      kv_feed(session, static_cast<int>(text.size()));
      kv_end_reading(session, 1);
      const int n = kv_take_output(session);
      output.append(kv_output(session), static_cast<std::size_t>(n));
    }
    const int n = kv_take_output(session);
    output.append(kv_output(session), static_cast<std::size_t>(n));
    EXPECT_EQ(output, c.out) << c.kind << " " << c.name;
    kv_free(session);
  }
}

}  // namespace
}  // namespace kelvane

namespace kelvane {
namespace {

// The page decodes its preview as the run reads the text: it asks how, once the text's start
// is read (a NUL byte then tells a binary file only where the text is not read as UTF-16).
TEST(KvSession, TellsWhetherItReadsTheTextAsUtf16) {
  struct Case {
    std::string text;
    int encodingAuto;
    int mode;
    int answer;
  };
  const int unwrap = static_cast<int>(RemovalMode::kUnwrap);
  const Case cases[] = {
      {test::EncodeUnits(u"\ufeffone\r\ntwo\r\n\r\n", false, ""), 1, 3, 1},
      {test::EncodeUnits(u"\ufeffone\ntwo\n", true, ""), 1, unwrap, 2},
      {test::EncodeUnits(u"\ufeffone\ntwo\n", false, ""), 0, unwrap, 0},
      {"one\r\ntwo\r\n\r\n", 1, 3, 0},
      {std::string("a\0b\r\n\r\n", 7), 1, 1, 0},
  };
  for (const Case& c : cases) {
    KvSession* session = kv_new(c.mode, 1, c.encodingAuto, 1, 0, 2, " ", 1, 0, "", 0);
    ASSERT_NE(session, nullptr);
    // Read as bytes, it is known from the start; else once its start is read.
    EXPECT_EQ(kv_utf16(session), c.encodingAuto == 1 ? -1 : 0);
    ASSERT_GT(kv_next_reading(session), 0);
    std::copy(c.text.begin(), c.text.end(), kv_piece(session, static_cast<int>(c.text.size())));
    kv_feed(session, static_cast<int>(c.text.size()));
    kv_end_reading(session, 1);
    EXPECT_EQ(kv_utf16(session), c.answer) << ::testing::PrintToString(c.text);
    kv_free(session);
  }
}

}  // namespace
}  // namespace kelvane
