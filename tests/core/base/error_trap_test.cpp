/*
 * Checks how an error's text is put together and how a trap carries a sequence of steps past
 * failures. The trap runs each callable at once, turns an exception into a report that carries the
 * step's line number, and lets the next step run. A step answers whether it completed, while a
 * test answers its condition, or true if evaluating it threw. The recording reporter keeps what
 * was reported, so the tests can compare lines and messages afterwards.
 */
#include "base/error_trap.h"

#include <new>
#include <string>

#include <gtest/gtest.h>

#include "base/build_config.h"
#include "support/test_support.h"

namespace kelvane {
namespace {

using test::RecordingReporter;

const std::string kSupportLine =
    std::string("Please email screenshot of this message to ") + build::kSupportEmail;

TEST(ErrorBoxText, JoinsThePiecesInOrder) {
  struct Case {
    std::string description;
    std::string location;
    int line;
    std::string expected;
  };
  const Case cases[] = {
      {"Path not found", "in Tarnwick2021/08/31.AddRemove.RemoveAllLineBreak ", 122,
       "Path not found\r\nin Tarnwick2021/08/31.AddRemove.RemoveAllLineBreak at line 122\r\r" +
           kSupportLine},
      {"", "in Tarnwick2021/08/31.Form1.PushButton2_Click ", 116,
       "\r\nin Tarnwick2021/08/31.Form1.PushButton2_Click at line 116\r\r" + kSupportLine},
      {"x", "in Marrowby2021/08/31.AddFolder.GetSubDirectories2016 ", 333,
       "x\r\nin Marrowby2021/08/31.AddFolder.GetSubDirectories2016 at line 333\r\r" + kSupportLine},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ErrorBoxText(c.description, c.location, c.line), c.expected);
}

TEST(ErrorBoxText, TheDefaultAddressesArePlaceholders) {
  // A real domain must never be a build's default by accident; a build configured with
  // addresses of its own is the packager's business.
  EXPECT_NE(std::string(build::kDefaultSupportEmail).find("example."), std::string::npos);
  EXPECT_EQ(std::string(build::kDefaultWebAddress), "");
}

TEST(ErrorTrap, ReportsEachFailedStepWithItsLineAndGoesOn) {
  RecordingReporter reporter;
  ErrorTrap trap(reporter, "in Tarnwick2021/08/31.Form1.PushButton2_Click ");
  std::string entry = "previous";
  std::vector<int> ran;

  EXPECT_TRUE(trap.step(100, [&] { ran.push_back(100); }));
  EXPECT_FALSE(trap.step(110, [&] {
    ran.push_back(110);
    throw Failure("Subscript out of range");
    entry = "never";  // an assignment after the failing call does not happen
  }));
  // An exception other than Failure is trapped as well, and is reported with a text of the trap's
  // own, "Out of memory".
  EXPECT_FALSE(trap.step(116, [&] { throw std::bad_alloc(); }));
  EXPECT_TRUE(trap.step(118, [&] { ran.push_back(118); }));

  EXPECT_EQ(entry, "previous");
  EXPECT_EQ(ran, (std::vector<int>{100, 110, 118}));
  EXPECT_EQ(reporter.Lines(), (std::vector<int>{110, 116}));
  // The 22 characters of the description and its \r\n make 24; the next check takes 13 and 2.
  EXPECT_EQ(reporter.messages[0].substr(0, 24), "Subscript out of range\r\n");
  EXPECT_EQ(reporter.messages[1].substr(0, 15), "Out of memory\r\n");
}

TEST(ErrorTrap, AFailedTestGoesIntoTheGuardedStep) {
  RecordingReporter reporter;
  ErrorTrap trap(reporter, "in Tarnwick2021/08/31.Form1.PushButton8_Click ");
  EXPECT_TRUE(trap.test(100, [] { return true; }));
  EXPECT_FALSE(trap.test(100, [] { return false; }));
  // A condition that throws is reported and then counts as true, so code guarded by it is entered.
  // Plain true and false report nothing, hence the single line below.
  EXPECT_TRUE(trap.test(100, []() -> bool { throw Failure("Object required"); }));
  EXPECT_EQ(reporter.Lines(), (std::vector<int>{100}));
}

}  // namespace
}  // namespace kelvane
