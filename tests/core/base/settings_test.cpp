/*
 * Pins how stored text is read as a truth value and which settings exist with which defaults. The
 * defaults are text as well, so the second test passes them through the same parser that the first
 * one checks.
 */
#include "base/settings.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "base/error_trap.h"

namespace kelvane {
namespace {

TEST(ParseTruth, TakesTruthWordsInAnyCaseAndAnyDecimalNumber) {
  struct Case {
    const char* text;
    bool value;
  };
  // A number is judged by its value, not its spelling: 0.0 and -0 are false, 0.5 and -1 are true.
  const Case cases[] = {
      {"True", true}, {"true", true}, {"FALSE", false}, {"fAlSe", false}, {"0", false},
      {"-1", true},   {"2", true},    {"1", true},      {"0.0", false},   {"-0", false},
      {"0.5", true},  {"+3", true},   {"1e3", true},    {".5", true},     {"1.", true},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseTruth(c.text), c.value) << c.text;
  // Nothing is trimmed or partly read: " 1" and "1x" throw, and so does an exponent or a point
  // without digits.
  for (const char* text : {"yes", "", "Truth", "1x", "e5", "-", " 1", "."}) {
    EXPECT_THROW(ParseTruth(text), Failure) << '"' << text << '"';
  }
  EXPECT_EQ(TruthText(true), "True");
  EXPECT_EQ(TruthText(false), "False");
}

TEST(SettingKeys, AreTheEightWithTheirDefaults) {
  std::set<std::string> keys;
  for (const SettingKey& setting : settings::kAll) keys.insert(std::string(setting.key));
  EXPECT_EQ(keys, (std::set<std::string>{"Option1", "Option2", "Option3", "Text1", "LastFolderDot",
                                         "LastFolder", "Extension", "Snapshot"}));
  // Exactly one of the three modes is on when nothing is stored, the first.
  EXPECT_TRUE(ParseTruth(ModeSetting(kModeButtons[0]).absentDefault));
  EXPECT_FALSE(ParseTruth(ModeSetting(kModeButtons[1]).absentDefault));
  EXPECT_FALSE(ParseTruth(ModeSetting(kModeButtons[2]).absentDefault));
  EXPECT_EQ(settings::kExtension.absentDefault, "*");
}

}  // namespace
}  // namespace kelvane
