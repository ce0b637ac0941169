// The rewriting session every front end drives: made from each mode's rule, it asks for the
// readings the mode's family needs and takes a text's bytes as the encoding says, whoever
// cuts the text into pieces.
#include "rewrite/session.h"

#include <random>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "base/error_trap.h"
#include "rewrite/mode_rules.h"
#include "rewrite/utf16_text.h"
#include "support/literal_loop.h"
#include "support/test_support.h"

namespace kelvane {
namespace {

using test::EncodeUnits;

// A text handed out in pieces of odd sizes, so that a unit is cut between two of them.
class ChunkyText {
 public:
  explicit ChunkyText(std::string bytes) : bytes_(std::move(bytes)) {}
  std::size_t Read(char* buffer, std::size_t size) {
    const std::size_t n = std::min({size, bytes_.size() - at_, std::size_t{1} + at_ % 5});
    std::copy_n(bytes_.data() + at_, n, buffer);
    at_ += n;
    return n;
  }
  void Rewind() { at_ = 0; }
  std::int64_t Length() const { return static_cast<std::int64_t>(bytes_.size()); }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

struct Pulling {
  std::string output;
  std::vector<RewriteSession::Reading> readings;
  bool kept = false;
  bool changed = false;
};

// The session pulled through a piece buffer of pieceSize, as a file is.
Pulling Pulled(const std::string& bytes, const RewriteOptions& options, std::size_t pieceSize,
               SessionLimits limits = {}) {
  ChunkyText text(bytes);
  StringOutput output;
  RewriteSession session(options, output, limits);
  std::vector<char> piece(pieceSize);
  PulledText<ChunkyText> pulled(session, text, piece.data(), pieceSize);
  Pulling run;
  while (session.NextReading() != RewriteSession::Reading::kDone) {
    run.readings.push_back(session.NextReading());
    pulled.Read();
  }
  run.kept = session.KeepsText();
  run.changed = session.Changed();
  run.output = run.kept ? bytes : output.text;
  return run;
}

// Every mode of the table has a rule of the family the table gives it.
TEST(ModeRules, GiveEveryModeARuleOfItsFamily) {
  for (const ModeDescription& mode : kModes) {
    for (const LineBreaks breaks : {LineBreaks::kCrLf, LineBreaks::kAny}) {
      const ModeRule rule = ModeRuleOf(mode.mode, breaks);
      EXPECT_EQ(std::holds_alternative<BreakRule>(rule), mode.loop) << mode.cliWord;
    }
  }
  const auto none = static_cast<RemovalMode>(ModeNumber(std::end(kModes)[-1].mode) + 1);
  EXPECT_THROW(ModeRuleOf(none, LineBreaks::kAny), Failure);
  StringOutput output;
  EXPECT_THROW(RewriteSession(RewriteOptions{none}, output), Failure);
}

// What each family reads: a loop mode looks only as far as the first double break and keeps
// a text without one; mode 2 over CR LF guesses while it analyses; a mode of lines writes on
// a guess where it may write twice, and surveys first where it may not.
TEST(RewriteSession, AsksForTheReadingsItsModeNeeds) {
  using R = RewriteSession::Reading;
  struct Case {
    const char* what;
    RemovalMode mode;
    LineBreaks breaks;
    std::string text;
    bool rewritable;
    std::vector<R> readings;
    bool kept;
  };
  const std::string doubled = "a\r\n\r\nb" + std::string(100, 'c');
  const std::vector<Case> cases = {
      {"no double break",
       RemovalMode::kCollapseBreaks,
       LineBreaks::kCrLf,
       "a\r\nb",
       true,
       {R::kLook},
       true},
      {"a double break",
       RemovalMode::kCollapseBreaks,
       LineBreaks::kCrLf,
       doubled,
       true,
       {R::kLook, R::kWrite},
       false},
      {"mode 2 guesses",
       RemovalMode::kRemoveBreaks,
       LineBreaks::kCrLf,
       doubled,
       true,
       {R::kLook, R::kGuess},
       false},
      {"mode 2 onto a pipe",
       RemovalMode::kRemoveBreaks,
       LineBreaks::kCrLf,
       doubled,
       false,
       {R::kLook, R::kWrite},
       false},
      {"the guess proved wrong",
       RemovalMode::kRemoveBreaks,
       LineBreaks::kCrLf,
       "\r\r\n\r\n\n" + doubled,
       true,
       {R::kLook, R::kGuess, R::kWrite},
       false},
      {"empty: the loop's words",
       RemovalMode::kBreaksToSpaces,
       LineBreaks::kCrLf,
       "",
       true,
       {R::kLook, R::kWrite},
       false},
      {"lines on a guess",
       RemovalMode::kJoin,
       LineBreaks::kAny,
       "a\nb\n",
       true,
       {R::kGuess},
       false},
      {"unwrap looks first: its rules ask the text's width",
       RemovalMode::kUnwrap,
       LineBreaks::kAny,
       "a\nb\n",
       true,
       {R::kLook, R::kWrite},
       false},
      {"lines onto a pipe",
       RemovalMode::kJoin,
       LineBreaks::kAny,
       "a\nb\n",
       false,
       {R::kLook, R::kWrite},
       false},
      {"a hyphen wants the words",
       RemovalMode::kUnwrap,
       LineBreaks::kAny,
       "kilo-\nmetres\n",
       true,
       {R::kLook, R::kLook, R::kWrite},
       false},
      {"not UTF-8",
       RemovalMode::kJoin,
       LineBreaks::kAny,
       "\xff\nb\n",
       true,
       {R::kGuess, R::kWrite},
       false},
  };
  for (const Case& c : cases) {
    const RewriteOptions options{c.mode, c.breaks};
    const Pulling run = Pulled(c.text, options, 16, SessionLimits{.rewritable = c.rewritable});
    EXPECT_EQ(run.readings, c.readings) << c.what;
    EXPECT_EQ(run.kept, c.kept) << c.what;
    EXPECT_EQ(run.output, Rewrite(c.text, options)) << c.what;
  }
}

TEST(RewriteSession, RefusesUtf32UnderAuto) {
  StringOutput output;
  RewriteSession session({RemovalMode::kUnwrap, LineBreaks::kAny, TextEncoding::kAuto}, output);
  EXPECT_THROW(
      {
        session.Feed(std::string("\xff\xfe\0\0a\0\0\0", 8));
        session.EndReading(true);
      },
      Failure);
}

TEST(Utf16Text, UnitsCutBetweenPiecesComeOutWhole) {
  const std::u16string text = u"\ufeffa\u0d0a\r\n\r\n\u20acb";
  const std::string bytes = EncodeUnits(text, false, "z");
  for (const std::size_t pieceSize : {1u, 2u, 3u, 64u}) {
    const Pulling run =
        Pulled(bytes, {RemovalMode::kRemoveBreaks, LineBreaks::kCrLf, TextEncoding::kAuto},
               pieceSize, {.outputBlock = 7});
    EXPECT_EQ(run.output, EncodeUnits(u"\ufeffa\u0d0a\u20acb", false, "z")) << pieceSize;
  }
}

// Any units, surrogates paired or not, read as UTF-8 in pieces cut anywhere and written back
// in pieces cut anywhere, are the same bytes.
TEST(Utf16Text, ReadAsUtf8AndWrittenBackIsTheSameBytes) {
  std::mt19937 random(5);
  const std::vector<char16_t> units = {u'a',   u'\r',  u'\n',  0x00e9, 0x4e2d, 0xd800,
                                       0xdbff, 0xdc00, 0xdfff, 0xfeff, 0xffff, 0x0000};
  for (int round = 0; round < 200; ++round) {
    // With its mark or (a text told by its NUL bytes) without.
    const Utf16Form form{round % 2 == 1, round % 4 < 2};
    std::u16string text;
    for (std::size_t n = random() % 40; n > 0; --n) text += units[random() % units.size()];
    const std::string odd = round % 3 == 0 ? "q" : "";
    // The mark is not read: it is written back first.
    const std::string body = EncodeUnits(text, form.bigEndian, odd);
    Utf16Decoder decoder(form.bigEndian);
    std::string decoded;
    for (std::size_t at = 0; at < body.size();) {
      const std::size_t n = std::min<std::size_t>(1 + random() % 7, body.size() - at);
      decoder.Feed(body.data() + at, n, decoded);
      at += n;
    }
    const std::optional<char> oddByte = decoder.Finish(decoded);
    std::string out;
    StringWriter writer(out);
    Utf8AsUtf16 back(writer, form);
    for (std::size_t at = 0; at < decoded.size();) {
      const std::size_t n = std::min<std::size_t>(1 + random() % 3, decoded.size() - at);
      back.WriteBytes(decoded.data() + at, n);
      at += n;
    }
    back.Finish(oddByte);
    const std::string mark = form.marked ? EncodeUnits(u"\ufeff", form.bigEndian) : "";
    EXPECT_EQ(out, mark + body) << "round " << round;
  }
}

}  // namespace
}  // namespace kelvane
