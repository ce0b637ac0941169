// Unwrapping and joining lines: the definitions' cases, their bytes written by hand, for the
// engine (and for join's plain reference, tests/support/paragraph_reference.h); join held
// against its reference and unwrap against itself fed whole, on random texts fed in random
// pieces.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rewrite/lines/held_line.h"
#include "rewrite/lines/paragraphs.h"
#include "rewrite/mode_rules.h"
#include "support/document_cases.h"
#include "support/paragraph_reference.h"

namespace kelvane {
namespace {

using test::Hyphens;
using test::ParagraphRules;

// One row of a table: an input, the bytes expected of it and the rules it runs under. A row that
// names no rules gets the defaults of ParagraphRules, so changing those defaults changes what such
// rows test.
struct Case {
  const char* what;
  // The rows fill these strings from plain literals, whose conversion stops at the first NUL, so a
  // text with a NUL byte would need an explicit length.
  std::string in;
  std::string out;
  ParagraphRules rules = {};
};

// Starts from the default rules and lets the callback change them, so that a row states only its
// difference. The parameter is a plain function pointer, to which a lambda converts only if it
// captures nothing.
ParagraphRules With(void (*change)(ParagraphRules&)) {
  ParagraphRules rules;
  change(rules);
  return rules;
}

// (A string set inside a lambda here made GCC 12 warn of an overlapping copy that is none.)
ParagraphRules JoinedWith(std::string with) {
  ParagraphRules rules;
  rules.joinWith = std::move(with);
  return rules;
}

// Two tests read this table, so a new row has to satisfy both: its input gives its output in any
// pieces, and unwrapping the result again under the same rules changes nothing.
const std::vector<Case>& UnwrapCases() {
  // A hexadecimal escape in a literal runs on for as long as hexadecimal digits follow. Where the
  // text after such a byte starts with a digit or a letter from a to f, the literal has to be
  // split in two there, or the byte comes out wrong.
  static const std::vector<Case> cases = {
      {"paragraphs joined, kept apart", "Pasted from\na PDF file.\n\nSecond para\ngoes here.\n",
       "Pasted from a PDF file.\n\nSecond para goes here.\n"},
      {"CR LF, no break at the end", "a\r\nb\r\n\r\nc\r\nd", "a b\r\n\r\nc d"},
      {"a file without a blank line", "one\ntwo\nthree", "one two three"},
      {"a line cut at a slash joins without a space",
       "see https://\nwww.example.org and GNU/\nLinux, and/ \nor \xc3\xa9t\xc3\xa9/\nhiver\n",
       "see https://www.example.org and GNU/Linux, and/or \xc3\xa9t\xc3\xa9/hiver\n"},
      {"an empty file", "", ""},
      {"white space around a join becomes one space", "end \t \n start", "end start"},
      {"a paragraph's first indentation is kept", "  Indented\nparagraph\n",
       "  Indented paragraph\n"},
      {"blank lines are copied with their white space", "a\n  \t\nb\r\n \r\n",
       "a\n  \t\nb\r\n \r\n"},
      {"list items stay, their next lines join them",
       "Tasks:\n- Walk the\ndog\n- Feed\n  the cat\n", "Tasks:\n- Walk the dog\n- Feed the cat\n"},
      {"enumerations", "1. First\n2) Second\n(3) Third\na. Fourth\n(b) Fifth\n",
       "1. First\n2) Second\n(3) Third\na. Fourth\n(b) Fifth\n"},
      {"four digits are no enumeration", "Year\n1234. was long ago", "Year 1234. was long ago"},
      {"bullets beyond ASCII",
       "\xe2\x80\xa2 one\n\xe2\x80\x93 two\n\xe2\x80\x94 three\n\xe2\x96\xaa four\n",
       "\xe2\x80\xa2 one\n\xe2\x80\x93 two\n\xe2\x80\x94 three\n\xe2\x96\xaa four\n"},
      {"a marker without white space after it is text", "see\n-x and *y", "see -x and *y"},
      {"rules keep the breaks around them", "Title\n=====\nText\nmore\n\nPara\n* * *\nNext\n",
       "Title\n=====\nText more\n\nPara\n* * *\nNext\n"},
      {"headings keep the breaks around them", "# Heading\nText\nmore\n####### seven\nhashes",
       "# Heading\nText more ####### seven hashes"},
      {"quotes join at one level", "> quoted\n> text\n>> deeper\n> > more\nplain\nend\n",
       "> quoted text\n>> deeper more\nplain end\n"},
      {"a quoted line with nothing after its prefix parts a quote", "> a\n>\n> b\n> c\n",
       "> a\n>\n> b c\n"},
      {"without structure a quote's prefix is text", "> a\n> b\n", "> a > b\n",
       With([](ParagraphRules& r) { r.structure = false; })},
      {"indentation keeps a break", "Code follows:\n    indented\n\tTabbed\n  a\n   b\n",
       "Code follows:\n    indented\n\tTabbed\n  a b\n"},
      {"one more space of indentation joins", "  a\n   b\n", "  a b\n"},
      {"a hyphenated word found whole elsewhere is joined", "The kilo-\nmetres and kilometres.\n",
       "The kilometres and kilometres.\n"},
      {"a hyphenated word not found whole keeps its hyphen", "well-\nknown\n", "well-known\n"},
      {"a word found hyphenated keeps its hyphen", "a well-known well-\nknown\nwellknown",
       "a well-known well-known wellknown"},
      {"a hyphen after a non-letter is an ordinary join", "2 -\n4", "2 - 4"},
      {"before a capital or a digit the hyphen stays", "EU-\nStaaten and VGG-\n19",
       "EU-Staaten and VGG-19"},
      {"a soft hyphen goes", "Silben\xc2\xad\ntrennung", "Silbentrennung"},
      {"U+2010 ending a line in a text with none inside a line cuts a word",
       "co\xe2\x80\x90\noperate", "cooperate"},
      {"U+2010 inside a line makes one at a line's end a hyphen",
       "co\xe2\x80\x90operate and co\xe2\x80\x90\noperate",
       "co\xe2\x80\x90operate and co\xe2\x80\x90operate"},
      {"Han and kana join without a space",
       "\xe8\xbf\x99\xe6\x98\xaf\n\xe4\xb8\x80\xe4\xb8\xaa\xe5\x8f\xa5\xe5\xad\x90\xe3\x80\x82\n",
       "\xe8\xbf\x99\xe6\x98\xaf\xe4\xb8\x80\xe4\xb8\xaa\xe5\x8f\xa5\xe5\xad\x90\xe3\x80\x82\n"},
      {"Hangul spaces its words", "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4\n\xeb\xac\xb8\xec\x9e\xa5",
       "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4 \xeb\xac\xb8\xec\x9e\xa5"},
      {"Han beside Latin takes a space", "\xe4\xb8\xad\xe6\x96\x87\nEnglish",
       "\xe4\xb8\xad\xe6\x96\x87 English"},
      {"a file that is not UTF-8: bytes, ASCII letters", "caf\xe9-\nau lait\n",
       "caf\xe9- au lait\n"},
      {"a byte above F4 starts no UTF-8 character", "Baa-\n\xf6\x80\x94}", "Baa- \xf6\x80\x94}"},
      {"a character cut by a line break is no character", "\xe2\x80\n\x94-\nx", "\xe2\x80 \x94- x"},
      {"CR LF alone", "a\nb\r\nc", "a\nb c", With([](ParagraphRules& r) { r.anyBreak = false; })},
      {"without structure every line joins", "- a\n- b\n# c\n", "- a - b # c\n",
       With([](ParagraphRules& r) { r.structure = false; })},
      {"hyphens kept", "kilo-\nmetres kilometres", "kilo-metres kilometres",
       With([](ParagraphRules& r) { r.hyphens = Hyphens::kKeep; })},
      {"hyphens joined", "well-\nknown", "wellknown",
       With([](ParagraphRules& r) { r.hyphens = Hyphens::kJoin; })},
      {"short lines kept",
       "Best regards,\nMorgan\n\nThis is a long line of the letter that\nwraps here\n",
       "Best regards,\nMorgan\n\nThis is a long line of the letter that wraps here\n",
       With([](ParagraphRules& r) { r.keepShortLines = true; })},
  };
  return cases;
}

// Only the plain reference runs here. The engine's join is compared with that reference on random
// texts further down, so these bytes written by hand are what ties both to the definition.
TEST(JoinReference, GivesTheBytesOfEachCase) {
  // Two rows are easy to misread. In "a\r\nb\n\r\n" the line b ends with LF and the blank line
  // after it with CR LF: the result carries the text's last break, CR LF, not the one that
  // followed b. And Han lines meet without a space only under the default string; a given string
  // such as "-" is still written between them.
  const Case cases[] = {
      {"every line into one", "a\nb\n\n  c  \n", "a b c\n"},
      {"no break at the end stays so", "a\r\nb", "a b"},
      {"white space and blank lines at the ends go", "\n\n  a\t\n \n", "a\n"},
      {"a file without a non-blank line is copied", "   \n\n", "   \n\n"},
      {"an empty file", "", ""},
      {"the break that ended the last line", "a\nb\r\n", "a b\r\n"},
      {"the last break, after blank lines", "a\r\nb\n\r\n", "a b\r\n"},
      {"Han joins without a space", "\xe4\xb8\xad\n\xe6\x96\x87", "\xe4\xb8\xad\xe6\x96\x87"},
      {"CR LF alone", "a\nb\r\nc", "a\nb c", With([](ParagraphRules& r) { r.anyBreak = false; })},
      {"with nothing", "a\nb", "ab", JoinedWith("")},
      {"with a comma", "a\nb\nc\n", "a, b, c\n", JoinedWith(", ")},
      {"Han with another string", "\xe4\xb8\xad\n\xe6\x96\x87", "\xe4\xb8\xad-\xe6\x96\x87",
       JoinedWith("-")},
  };
  for (const Case& c : cases) EXPECT_EQ(test::JoinLines(c.in, c.rules), c.out) << c.what;
}

// The engine's rewriting of text, fed in pieces of the given sizes (cycled), twice: the
// survey, then the rewriting.
std::string Engine(const std::string& text, const ParagraphOptions& options, bool unwrap,
                   const std::vector<std::size_t>& pieces = {1u << 16},
                   std::size_t words = kWordMemory, bool searchWords = true);

// Translates the reference's rules into the engine's options, so that one set of rules can drive
// both sides of a comparison. It calls the other overload, which is why that one is declared
// before it.
std::string Engine(const std::string& text, const ParagraphRules& rules, bool unwrap,
                   const std::vector<std::size_t>& pieces = {1u << 16},
                   std::size_t words = kWordMemory) {
  ParagraphOptions options;
  options.lineBreaks = rules.anyBreak ? LineBreaks::kAny : LineBreaks::kCrLf;
  options.structure = rules.structure;
  options.keepShortLines = rules.keepShortLines;
  // The two enumerations are separate types, so the values are matched by name and not by number;
  // what is neither kKeep nor kJoin becomes kAuto. The engine's type needs its kelvane:: prefix
  // because the using declaration above makes plain Hyphens mean the reference's.
  options.hyphens = rules.hyphens == Hyphens::kKeep   ? kelvane::Hyphens::kKeep
                    : rules.hyphens == Hyphens::kJoin ? kelvane::Hyphens::kJoin
                                                      : kelvane::Hyphens::kAuto;
  options.joinWith = rules.joinWith;
  // The search for single words is not passed on and stays at its default, true; a test that wants
  // it off has to call the other overload with options of its own.
  return Engine(text, options, unwrap, pieces, words);
}

// The default arguments stand on the earlier declaration and may not be repeated here.
std::string Engine(const std::string& text, const ParagraphOptions& options, bool unwrap,
                   const std::vector<std::size_t>& pieces, std::size_t words, bool searchWords) {
  // Cuts the text the same way at each call, since the offset and the index into the sizes start
  // again at zero: 7 bytes with sizes {2, 3} go in as 2, 3 and 2. The list must not be empty, and
  // its sizes must not all be zero, or the loop would not advance. An empty text feeds nothing.
  const auto feed = [&](auto&& into) {
    std::size_t at = 0;
    for (std::size_t k = 0; at < text.size(); ++k) {
      const std::size_t n = std::min(pieces[k % pieces.size()], text.size() - at);
      into(std::string_view(text).substr(at, n));
      at += n;
    }
  };
  TextSurveyor surveyor(options, words, searchWords);
  // The surveyor says after a reading whether it needs another, and each one has to bring the
  // whole text again from its start. The question is asked at least once, even for an empty text.
  do {
    feed([&](std::string_view piece) { surveyor.Feed(piece); });
  } while (surveyor.NextReading());
  // Taken only when no further reading is wanted, because the rewriter below is built from this
  // result and then reads the text once more.
  const TextSurvey survey = surveyor.Finish();
  // Joining a text of blank lines alone gives the text back and makes no rewriter: "   \n\n" stays
  // as it is. Unwrapping has no such way out, so its rewriter has to copy blank texts itself.
  if (!unwrap && !survey.anyNonBlankLine) return text;
  std::string written;
  StringWriter writer(written);
  // The buffer is kept small so that longer texts fill it during the rewriting and not only at the
  // end.
  OutputBuffer out(writer, 64);
  const auto rewriter =
      unwrap ? MakeUnwrapRewriter(options, survey, out) : MakeJoinRewriter(options, survey, out);
  feed([&](std::string_view piece) { rewriter->Feed(piece); });
  // The order matters: a line can depend on the line after it, so the last one is settled only
  // once the rewriter knows that no more text comes. The flush then moves what the buffer still
  // holds into the string that is returned.
  rewriter->Finish();
  out.Flush();
  return written;
}

TEST(Unwrap, GivesTheBytesOfEachCaseInAnyPieces) {
  for (const Case& c : UnwrapCases()) {
    // The first list is larger than any row and so feeds it whole. Single bytes put a seam inside
    // every CR LF, every character of several bytes and every marker such as "- ", and the uneven
    // lists shift the seams from one piece to the next.
    for (const std::vector<std::size_t>& pieces :
         {std::vector<std::size_t>{1u << 16}, {1}, {2, 3}, {7, 1, 4}}) {
      // The first size is enough to name the list in a failure, as the four begin with 65536, 1, 2
      // and 7.
      EXPECT_EQ(Engine(c.in, c.rules, true, pieces), c.out) << c.what << ", pieces " << pieces[0];
    }
  }
}

// The blocks of documents, each kind by the name of its file, in any pieces; and unwrapped
// twice, as once.
TEST(Unwrap, ReadsTheBlocksOfDocuments) {
  for (const test::DocumentCase& c : test::DocumentCases()) {
    ParagraphOptions options;
    // The kind is the only option set here, and it comes from the name alone, so a case's file
    // name is part of what it tests.
    options.kind = KindOfName(c.name);
    for (const std::vector<std::size_t>& pieces :
         {std::vector<std::size_t>{1u << 16}, {1}, {3, 7}}) {
      EXPECT_EQ(Engine(c.in, options, true, pieces), c.out) << c.what << ", pieces " << pieces[0];
    }
    // The expected bytes go in, not what the engine just wrote, so this check means the same even
    // when the one above fails.
    EXPECT_EQ(Engine(c.out, options, true), c.out) << c.what << ", twice";
  }
}

// With the default options, unwrapping twice gives what unwrapping once gave; with short
// lines kept too, for they are measured against the typical width, not the longest line.
TEST(Unwrap, UnwrappingTwiceGivesWhatOnceGave) {
  for (const Case& c : UnwrapCases()) {
    // Here the engine's own first result goes in again, under the same rules, so a row whose
    // expected bytes are missed can still show whether a second pass changes anything.
    const std::string once = Engine(c.in, c.rules, true);
    EXPECT_EQ(Engine(once, c.rules, true), once) << c.what;
  }
}

// Random texts of the characters the rules look at, in random pieces: what the text fed
// whole gives. (What a line is can hang on any byte of it, and on the line after it.)
TEST(Unwrap, GivesWhatTheTextFedWholeGivesInAnyPieces) {
  // The seed is fixed and the draws use the remainder of raw numbers, not the library's
  // distributions, whose results differ between implementations; a failing round therefore comes
  // back everywhere. Adding an atom or a draw changes all the texts after it.
  std::mt19937 random(7);
  // The atoms are joined without separators, so markers, breaks and halves of words meet in any
  // order. "kilo", "metres" and "kilometres" let a hyphen at a line's end find its word elsewhere.
  // A text with the lone byte E9 is not valid UTF-8, since no atom starts with a continuation byte
  // that could complete it.
  const std::vector<std::string> atoms = {
      "a", "b", "Z", "7", " ", "  ", "\t", "\r", "\n", "\r\n", "-", "--", "=", "#", "# ", ">", "> ",
      "* ", "1. ", "(a) ", "\xc2\xad", "\xe2\x80\x90", "\xe4\xb8\xad", "\xe3\x80\x82",
      "\xed\x95\x9c", "kilo", "metres", "kilometres", "well", "\xe2\x80\xa2 ", "\xe9", "___",
      // what the reader of blocks looks for
      "```", "~~~", "| ", "   ", "\f", "--", "-- ", "$ ", ">>> ", "From: ", "\xc2\xa0", "<div>",
      "[x]: ", "o ", "B. ", "12", "and", "La", "TeX", "latex", "---", ".", "+--+", "});"};
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 40);
    for (int k = 0; k < length; ++k) text += atoms[random() % atoms.size()];
    ParagraphRules rules;
    rules.anyBreak = random() % 4 != 0;
    rules.structure = random() % 5 != 0;
    rules.keepShortLines = random() % 4 == 0;
    // A number from 0 to 2 is cast to the enumeration, so a further choice would not be drawn
    // until this 3 is raised.
    rules.hyphens = static_cast<Hyphens>(random() % 3);
    // Adding 1 keeps the sizes above zero, without which the feeding could stand still.
    const std::vector<std::size_t> pieces = {1 + random() % 5, 1 + random() % 9};
    // A text has at most 39 atoms of at most ten bytes, far below the default piece of 65536, so
    // the second call feeds it whole.
    ASSERT_EQ(Engine(text, rules, true, pieces), Engine(text, rules, true))
        << ::testing::PrintToString(text);
  }
}

// What the survey finds of a text's lines (their width, indentation, the space before their
// breaks) is the same whatever pieces it comes in.
TEST(TextSurvey, FindsTheSameInAnyPieces) {
  std::mt19937 random(13);
  const std::vector<std::string> atoms = {
      "a",    "word",          " ",           "  ",           "\t", "\n",
      "\r\n", " \n",           "\xc2\xa0",    "\xe4\xb8\xad", "-",  "\xe2\x80\x90",
      "\xff", "kilo-\nmetres", "\xed\x95\x9c"};
  // Turns the survey into a row of numbers that can be compared and printed at once. Of the words
  // only their count is compared, and a survey without a set of words gives 0, as one with an
  // empty set does.
  const auto survey = [](const std::string& text, std::size_t piece) {
    ParagraphOptions options;
    TextSurveyor surveyor(options);
    do {
      // The last piece may be shorter, as substr stops at the end of the text. The size must not
      // be zero, or the offset would stay where it is.
      for (std::size_t at = 0; at < text.size(); at += piece) {
        surveyor.Feed(std::string_view(text).substr(at, piece));
      }
    } while (surveyor.NextReading());
    const TextSurvey s = surveyor.Finish();
    return std::vector<std::uint64_t>{
        s.utf8,   s.typicalWidth, s.wrapped,     s.bodyIndent,
        s.flowed, s.u2010Inside,  s.longestLine, s.words ? s.words->words.size() : 0};
  };
  // A line wider than any wrapping that ends ":" and ")" after tabs ends a sentence whether
  // its bytes come at once or one by one.
  const std::string wide = ")\r-\n-\n" + std::string(14, '\t') + ":\t\t\t)\r-\n\xff\r\x03\no";
  // The fourteen tabs lie at offsets 6 to 19: pieces of 5 cut them at 10 and 15, pieces of 2 at
  // every second byte, and single bytes everywhere.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{5}}) {
    EXPECT_EQ(survey(wide, piece), survey(wide, wide.size())) << "in " << piece;
  }
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 60);
    for (int k = 0; k < length; ++k) text += atoms[random() % atoms.size()];
    // One more than the length takes the text in a single piece and is not zero even when the text
    // is empty.
    const auto whole = survey(text, text.size() + 1);
    // Single bytes are tried in every round, as they cut at every place; the second size is drawn
    // from 1 to 7.
    for (const std::size_t piece : {std::size_t{1}, static_cast<std::size_t>(1 + random() % 7)}) {
      ASSERT_EQ(survey(text, piece), whole) << ::testing::PrintToString(text) << " in " << piece;
    }
  }
}

// Only the engine gets its text in pieces; the reference takes the whole string. The kind of break
// and the joining string vary, and the other rules keep their defaults.
TEST(Join, DoesWhatTheReferenceDoesOnRandomTexts) {
  std::mt19937 random(11);
  const std::vector<std::string> atoms = {
      "a", "b", " ", "\t", "\r", "\n", "\r\n", "\xe4\xb8\xad", "\xe6\x96\x87", "x y", "\xe9"};
  // The empty string and the line feed are the special ones: the first leaves nothing between two
  // lines, the second writes a break character where a break was taken out.
  const std::vector<std::string> strings = {" ", "", ", ", "\n", "-"};
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 30);
    for (int k = 0; k < length; ++k) text += atoms[random() % atoms.size()];
    ParagraphRules rules;
    rules.anyBreak = random() % 4 != 0;
    rules.joinWith = strings[random() % strings.size()];
    const std::vector<std::size_t> pieces = {1 + random() % 5, 1 + random() % 9};
    ASSERT_EQ(Engine(text, rules, false, pieces), test::JoinLines(text, rules))
        << ::testing::PrintToString(text) << " with " << ::testing::PrintToString(rules.joinWith);
  }
}

// White space that waits for a decision past the memory it may take goes to a scratch file
// and comes back whole.
TEST(Unwrap, HoldsLongWhiteSpaceInAScratchFile) {
  // This is 3,145,728 spaces. The shift is done in std::size_t, and the size has to stay above
  // what the engine keeps in memory, or the scratch file is not reached.
  const std::string spaces(std::size_t{3} << 20, ' ');
  ParagraphRules flat;
  flat.structure = false;
  // The rows come in pairs, the same kind of white space once kept and once dropped. Indentation
  // stays under the default rules and goes without structure. White space at a line's end goes if
  // the next line joins and stays if that line is blank, which is known only after all of it has
  // been read.
  const Case cases[] = {
      {"indented far: kept", "a\n" + spaces + "b\n", "a\n" + spaces + "b\n"},
      {"joined without structure", "a\n" + spaces + "b\n", "a b\n", flat},
      {"white space at a line's end", "a" + spaces + "\nb", "a b"},
      {"white space before a blank line", "a" + spaces + "\n\nb", "a" + spaces + "\n\nb"},
  };
  for (const Case& c : cases) {
    // Comparing inside EXPECT_TRUE prints the row's name on failure instead of megabytes of
    // spaces. With pieces of 65536 bytes the run alone takes at least 48 feeds, so it also crosses
    // seams.
    EXPECT_TRUE(Engine(c.in, c.rules, true, {1u << 16}) == c.out) << c.what;
  }
}

// The words a hyphen at a line's end asks about, looked for alone, decide as every word of
// the text gathered does: in any letter case, whole or hyphenated, next to letters past
// ASCII, in any pieces.
TEST(Unwrap, LooksUpTheWordsOfItsHyphensAsAllTheWordsWouldTell) {
  // "\n" stands in the list twice to be drawn twice as often, which gives more short lines and so
  // more hyphens at a line's end.
  std::mt19937 random(17);
  const std::vector<std::string> atoms = {"pro",
                                          "gram",
                                          "Pro",
                                          "GRAM",
                                          "program",
                                          "pro-gram",
                                          "re",
                                          "ab",
                                          "a",
                                          "x",
                                          "-",
                                          "-\n",
                                          "\n",
                                          "\n",
                                          " ",
                                          "  ",
                                          "\t",
                                          "\f",
                                          "\r\n",
                                          "\r",
                                          "\xc3\xa9",
                                          "\xc3\x9f",
                                          "\xe3\x80\x82",
                                          "\xe4\xb8\xad",
                                          "\xc2\xa0",
                                          "> ",
                                          "\xe2\x80\x90",
                                          "1",
                                          ".",
                                          "Z",
                                          "'",
                                          "pro-\ngram",
                                          "\xc3\xa9pro-\ngram",
                                          "\xc3\xa9program",
                                          "pro-\ngram\xc3\xa9",
                                          "program\xc3\xa9",
                                          "> pro-\n> gram",
                                          "pro-\xc2\xa0\ngram",
                                          "pro-\n\xc2\xa0gram\xc3\xa9",
                                          "pro-\n\xc2\xa0>gram"};
  // Each place where the first reading could take the words wrongly, by hand.
  const std::vector<std::string> texts = {
      "x pro-\ngram and program\n",
      "x Pro-\nGRAM and pro-gram, program\n",
      "x pro-\ngram program pro-gram\xc3\xa9\n",    // hyphenated only before a letter past ASCII
      "x pro-\ngram\xc3\xa9 y\nprogram\xc3\xa9\n",  // the word goes on past ASCII
      "\xc3\xa9pro-\ngram \xc3\xa9program\n",       // and before it
      "\xe3\x80\x82pro-\ngram program\n",           // after a mark past ASCII
      "x pro-\ngram \xe3\x80\x82program\xe3\x80\x82\n",
      "x pro-\xc2\xa0\ngram program\n",                  // a no-break space after it
      "x pro-\n\xc2\xa0gram\xc3\xa9 program\xc3\xa9\n",  // and before the next line
      "> x pro-\n\xc2\xa0> gram\nprogram\n",             // a quote after one
      "> x pro-\n> gram\nprogram\n",
      "x pro-\n \fgram program\n",  // a form feed in its white space
  };
  // The texts written by hand come first, one a round and in order, and the 4000 random ones
  // follow.
  for (int round = 0; round < 4000 + static_cast<int>(texts.size()); ++round) {
    std::string text;
    if (round < static_cast<int>(texts.size())) {
      text = texts[static_cast<std::size_t>(round)];
    } else {
      const int length = static_cast<int>(random() % 50);
      for (int k = 0; k < length; ++k) text += atoms[random() % atoms.size()];
    }
    ParagraphOptions options;
    const bool byHand = round < static_cast<int>(texts.size());
    // A text written by hand always gets any break and structure: its breaks after a hyphen are
    // bare LF, which would be no breaks under kCrLf, and some begin with a quote's prefix, which
    // is plain text without structure. Only random texts draw these options.
    options.lineBreaks = byHand || random() % 3 != 0 ? LineBreaks::kAny : LineBreaks::kCrLf;
    options.structure = byHand || random() % 4 != 0;
    const std::vector<std::size_t> pieces = {1 + random() % 5, 1 + random() % 9};
    // Both sides are the engine. The second feeds the text whole and, through the final false,
    // gathers all the words instead of looking for those the hyphens ask about; the two arguments
    // before it only repeat the defaults to reach it.
    ASSERT_EQ(Engine(text, options, true, pieces),
              Engine(text, options, true, {1u << 16}, kWordMemory, false))
        << ::testing::PrintToString(text);
  }
}

// Past the memory kept for words, auto hyphens keeps each hyphen, as keep does.
TEST(Unwrap, PastItsMemoryForWordsAutoKeepsHyphens) {
  const std::string text = "The kilo-\nmetres and kilometres.\n";
  // The 8 is the memory for words, too little for this text, so the "kilometres" further on does
  // not decide. With the default memory the same text is a row of the table above and comes out as
  // "The kilometres and kilometres."
  EXPECT_EQ(Engine(text, ParagraphOptions(), true, {1u << 16}, 8),
            "The kilo-metres and kilometres.\n");
}

}  // namespace
}  // namespace kelvane

namespace kelvane {
namespace {

// The eight-bytes-at-a-time look for a gap's marks finds what a byte loop finds, at every
// length and place.
TEST(HeldLine, FindsTheMarksOfAGapAsAByteLoopDoes) {
  // The rule in its plainest form: a tab, a byte A0 or three spaces in a row. "a  b" has no mark
  // and "a   b" has one. A0 counts by itself, whether or not C2 stands before it as in a no-break
  // space.
  const auto byByte = [](std::string_view bytes) {
    std::size_t spaces = 0;
    for (const char c : bytes) {
      if (c == '\t' || c == '\xa0') return true;
      // Any other byte starts the count again, so only neighbouring spaces add up.
      spaces = c == ' ' ? spaces + 1 : 0;
      if (spaces >= 3) return true;
    }
    return false;
  };
  std::mt19937 random(17);
  // The order matters: the first five entries hold no tab and no A0, and the even rounds below
  // draw from those five alone. A new mark belongs after them.
  const char kBytes[] = {' ', ' ', ' ', 'a', 'b', '\t', '\xa0', '\xc2', '|'};
  for (int round = 0; round < 20000; ++round) {
    // Lengths from 0 to 39 cover the empty text, texts shorter than eight bytes, and several
    // groups of eight with and without a rest.
    std::string text(random() % 40, 'x');
    // In even rounds only a run of spaces can decide, so runs across the edge of two groups of
    // eight are tried often; in odd rounds all nine bytes are drawn, and a tab or A0 often settles
    // it.
    for (char& c : text) c = kBytes[random() % (round % 2 == 0 ? 5 : std::size(kBytes))];
    ASSERT_EQ(lines::HasGapMark(text), byByte(text)) << ::testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace kelvane
