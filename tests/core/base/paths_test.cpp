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

}  // namespace
}  // namespace kelvane
