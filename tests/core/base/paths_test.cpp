#include "base/paths.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

struct Case {
  const char* path;
  char separator;
  const char* expected;
};

TEST(FileNameOf, TakesTheTextAfterTheLastSeparator) {
  const Case cases[] = {
      {"C:\\dir\\a.txt", '\\', "a.txt"}, {"C:\\dir\\", '\\', ""},
      {"name.txt", '\\', "name.txt"},    {"", '\\', ""},
      {"/in/a.txt", '/', "a.txt"},       {"/in/", '/', ""},
      {"a\\b.txt", '/', "a\\b.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(FileNameOf(c.path, c.separator), c.expected) << c.path;
}

TEST(NormalizePath, CollapsesDoubledSeparators) {
  const Case cases[] = {
      {"C:\\out\\\\a.txt", '\\', "C:\\out\\a.txt"},
      {"C:\\out\\a.txt", '\\', "C:\\out\\a.txt"},
      {"C:\\a\\\\\\b", '\\', "C:\\a\\\\b"},
      {"C:\\a\\\\\\\\b", '\\', "C:\\a\\\\b"},
      {"\\\\\\\\server\\\\share\\\\a.txt", '\\', "\\\\server\\share\\a.txt"},
      {"\\share\\a.txt", '\\', "\\\\share\\a.txt"},
      {"\\\\\\", '\\', "\\\\"},
      {"", '\\', ""},
      {"/out//a.txt", '/', "/out/a.txt"},
      {"///out/a.txt", '/', "/out/a.txt"},
      {"/", '/', "/"},
      {"out///a", '/', "out//a"},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizePath(c.path, c.separator), c.expected) << c.path;
}

TEST(DisplayText, EscapesWhatCouldSteerATerminalAndKeepsTheRest) {
  struct Shown {
    std::string text;
    std::string shown;
  };
  const Shown cases[] = {
      {"/home/me/notes.txt", "/home/me/notes.txt"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82"},
      {"a\x1b]0;owned\x07"
       "b",
       "a\\e]0;owned\\x07b"},
      {"line\nfake\rover\ttab\x7f", "line\\nfake\\rover\\ttab\\x7f"},
      {"c1\xc2\x9b[2J", "c1\\xc2\\x9b[2J"},  // a C1 control in UTF-8
      {"raw\x9b[2J", "raw\\x9b[2J"},         // the same byte alone, not UTF-8
      {"cut\xe2\x82", "cut\\xe2\\x82"},      // a character cut short
      {"over\xc0\xaf", "over\\xc0\\xaf"},    // an overlong form
      // The controls of writing direction: "bidi<U+202E>txt.exe" would show as "bidiexe.txt".
      {"bidi\xe2\x80\xaetxt.exe", "bidi\\xe2\\x80\\xaetxt.exe"},
      {"\xe2\x80\xaa\xe2\x81\xa6\xe2\x81\xa9", "\\xe2\\x80\\xaa\\xe2\\x81\\xa6\\xe2\\x81\\xa9"},
      // The marks of direction: left-to-right, right-to-left, the Arabic letter mark.
      {"a\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c.txt", "a\\xe2\\x80\\x8e\\xe2\\x80\\x8f\\xd8\\x9c.txt"},
      // The separators of lines and paragraphs, and what shows nothing: a zero-width space,
      // the word joiner, the byte-order mark.
      {"a\xe2\x80\xa8"
       "b\xe2\x80\xa9"
       "c",
       "a\\xe2\\x80\\xa8b\\xe2\\x80\\xa9c"},
      {"in\xe2\x80\x8bvis\xe2\x81\xa0ible\xef\xbb\xbf.txt",
       "in\\xe2\\x80\\x8bvis\\xe2\\x81\\xa0ible\\xef\\xbb\\xbf.txt"},
      // Their neighbours are ordinary punctuation, and joiners that scripts and emoji need.
      {"\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xe2\x80\x8d\xe2\x80\x8c\xd8\x9b",
       "\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xe2\x80\x8d\xe2\x80\x8c\xd8\x9b"},
  };
  for (const Shown& c : cases) EXPECT_EQ(DisplayText(c.text), c.shown) << c.shown;
}

}  // namespace
}  // namespace kelvane
