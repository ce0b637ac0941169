/*
 * Follows a picked folder from the dialog into the settings, the remembered string and the
 * window's box, and checks how a removal mode is saved as three option values. Each case builds
 * fresh fakes, makes a single call and reads back what the fakes recorded. The LastFolderDot
 * setting is both input, as the dialog's start folder, and output, as the folder picked.
 */
#include "batch/output_folder.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace kelvane {
namespace {

using test::P;

using test::MemorySettings;
using test::RecordingReporter;
using test::ScriptedDialogs;

TEST(BrowseOutputFolder, PicksTheOutputFolderAndRemembersIt) {
  struct Case {
    const char* what;
    std::string picked;  // as the dialog returns it
    // nullopt means the pick must leave the stored folder as it was, so the checks below fall back
    // to the earlier "/before".
    std::optional<std::string> lastFolderDot;
    std::optional<std::string> text1;
  };
  const Case cases[] = {
      {"a folder", P("/data/out"), P("/data/out"), P("/data/out/")},
      {"a folder given with its separator", P("/data/out/"), P("/data/out"), P("/data/out/")},
      {"the root", P("/"), P("/"), P("/")},
      {"cancel", "", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    ScriptedDialogs dialogs;
    MemorySettings settings;
    RecordingReporter reporter;
    settings.values["LastFolderDot"] = P("/before");
    dialogs.nextFolder = c.picked;
    // Differs from the stored "/before", so the cancel case shows that the string is refreshed
    // from the settings even when nothing is picked.
    std::string remembered = "stale";
    test::FakeWindow window;
    BrowseOutputFolder({dialogs, settings, window, reporter, remembered});
    // An empty log means the window was never touched, which an empty outputFolder alone could not
    // tell.
    const std::optional<std::string> text1 =
        window.log.empty() ? std::nullopt : std::optional(window.outputFolder);
    ASSERT_EQ(dialogs.folderRequests.size(), 1u) << c.what;
    EXPECT_EQ(dialogs.folderRequests[0].title, "Please select folder:");
    EXPECT_EQ(dialogs.folderRequests[0].startFolder, P("/before"));  // read afresh
    EXPECT_EQ(settings.values["LastFolderDot"], c.lastFolderDot.value_or(P("/before"))) << c.what;
    EXPECT_EQ(text1, c.text1) << c.what;
    EXPECT_EQ(remembered, c.lastFolderDot.value_or(P("/before"))) << c.what;
    EXPECT_TRUE(reporter.messages.empty());
  }
}

TEST(BrowseOutputFolder, ReportsAStoreThatCannotBeWrittenAndStillSetsTheBox) {
  ScriptedDialogs dialogs;
  MemorySettings settings;
  RecordingReporter reporter;
  settings.failWrites = true;
  dialogs.nextFolder = P("/data");
  std::string remembered;
  test::FakeWindow window;
  BrowseOutputFolder({dialogs, settings, window, reporter, remembered});
  EXPECT_EQ(reporter.Lines(), std::vector<int>{104});
  EXPECT_NE(reporter.messages[0].find("in Tarnwick2021/08/31.Form1.PushButton4_Click at line 104"),
            std::string::npos);
  EXPECT_EQ(window.outputFolder, P("/data/"));
}

TEST(ModeButtons, AreWrittenTogetherInOrder) {
  MemorySettings settings;
  SaveModeButtons(settings, RemovalMode::kBreaksToSpaces);
  // The whole list is compared, so a missing False, a second True or another order fails.
  EXPECT_EQ(settings.writes,
            (std::vector<std::string>{"Option1=False", "Option2=False", "Option3=True"}));
}

}  // namespace
}  // namespace kelvane
