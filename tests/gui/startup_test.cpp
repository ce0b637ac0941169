/*
 * Checks what the main window does as it starts and closes: the mode, output folder and sample
 * record it comes up with, the web page it opens, and the end of the process. Most tests build a
 * WindowFixture, whose callback prepares settings, shell or program folder before the window acts
 * on them, then compare widgets, store, shell calls and reported errors. The tables build a new
 * fixture for each row, so nothing carries over. The last test, left out on Windows, runs the real
 * QtShell against a made-up home folder.
 */
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "base/build_config.h"
#include "base/paths.h"
#include "folders/name_rules.h"
#include "gui/gui_support.h"
#include "gui/qt_ports.h"
#include "samples/samples.h"

namespace kelvane {
namespace {

using test::WindowFixture;

// Gives the checked button as a mode number counted from 1, so modeButtons[2] gives 3. With no
// button checked the result is 0, which some rows below expect.
int ChosenMode(MainWindow& w) {
  if (w.modeButtons[0]->isChecked()) return 1;
  if (w.modeButtons[1]->isChecked()) return 2;
  if (w.modeButtons[2]->isChecked()) return 3;
  return 0;
}

TEST(StartUp, RestoresTheModeByTheFirstKeyThatReadsTrue) {
  struct Case {
    std::map<std::string, std::string> stored;
    int mode;
    std::vector<std::string> after;  // the mode settings in the store afterwards
    std::vector<int> errorLines;
  };
  const Case cases[] = {
      {{}, 1, {"True", "False", "False"}, {}},  // a clean store
      {{{"Option1", "False"}, {"Option2", "True"}, {"Option3", "True"}},
       2,
       {"False", "True", "False"},
       {}},
      {{{"Option1", "True"}, {"Option2", "maybe"}, {"Option3", "1"}},
       1,
       {"True", "False", "False"},
       {}},
      {{{"Option1", "False"}, {"Option2", "False"}, {"Option3", "False"}},
       0,
       {"False", "False", "False"},
       {}},
      {{{"Option1", "-1"}, {"Option2", "0"}, {"Option3", "0"}}, 1, {"True", "False", "False"}, {}},
      {{{"Option1", "maybe"}}, 0, {"maybe", "", ""}, {134}},  // reported; the button is left
      {{{"Option1", "yes"}, {"Option3", "TRUE"}}, 3, {"False", "False", "True"}, {134}},
  };
  for (const Case& c : cases) {
    WindowFixture f(false, [&](WindowFixture& w) { w.settings.values = c.stored; });
    EXPECT_EQ(ChosenMode(*f.window), c.mode);
    // Indexing the map gives an empty string for an absent key, so "" in the table stands for a
    // setting that was not stored.
    const std::vector<std::string> after = {
        f.settings.values["Option1"], f.settings.values["Option2"], f.settings.values["Option3"]};
    EXPECT_EQ(after, c.after);
    EXPECT_EQ(f.errors.Lines(), c.errorLines);
    for (const std::string& message : f.errors.messages) {
      EXPECT_NE(message.find("in Tarnwick2021/08/31.Form1.Form_Load at line"), std::string::npos);
    }
  }
}

TEST(StartUp, ShowsTheStoredOutputFolderOrTheDesktopWhenThereIsNone) {
  struct Case {
    // An absent value and an empty one differ: only the absent one is replaced by the desktop
    // path.
    std::optional<std::string> stored;
    std::string desktop;
    std::string shown;
    std::vector<int> errorLines;
  };
  const Case cases[] = {
      {std::nullopt, "/home/me/Desktop", std::string("/home/me/Desktop") + kSeparator, {}},
      {"", "/home/me/Desktop", "", {}},  // emptied by the user: stays empty
      {"/data/out/", "/home/me/Desktop", "/data/out/", {}},
      // Without a desktop the default cannot be made, stored value or not: the box keeps
      // its text and the store is left alone.
      {"/data/out/", "", "", {132}},
      {std::nullopt, "", "", {132}},
  };
  for (const Case& c : cases) {
    WindowFixture f(false, [&](WindowFixture& w) {
      if (c.stored) w.settings.values["Text1"] = *c.stored;
      w.shell.desktop = c.desktop;
    });
    EXPECT_EQ(f.window->outputFolderBox->text().toStdString(), c.shown);
    EXPECT_EQ(f.errors.Lines(), c.errorLines);
    if (c.errorLines.empty()) {
      EXPECT_EQ(f.settings.values["Text1"], c.shown);  // the assignment is written back
    } else if (c.stored) {
      EXPECT_EQ(f.settings.values["Text1"], *c.stored);
    } else {
      // count looks without inserting; indexing with [] would create the key that must be absent.
      EXPECT_EQ(f.settings.values.count("Text1"), 0u);
    }
  }
}

TEST(StartUp, OpensTheMakersPageForTheDrawSevenOnlyAndOnlyWithAnAddress) {
  for (const double draw : {0.0, 0.05, 0.06, 0.0699, 0.07, 0.999}) {
    // The draw is cut to a whole percent and counted from 1: 0.06 and 0.0699 give 6 + 1 = 7, while
    // 0.05 gives 6 and 0.07 gives 8. The draws thus lie on both sides of each edge.
    const bool seven = static_cast<int>(draw * 100) + 1 == 7;
    EXPECT_EQ(OpensMakersPage(draw, "https://kelvane.example/"), seven) << draw;
    EXPECT_FALSE(OpensMakersPage(draw, "")) << draw;
    // The window asks the shell exactly then, with the build's address.
    WindowFixture f(false, [&](WindowFixture& w) { w.shell.draw = draw; });
    const bool opens = OpensMakersPage(draw, build::kWebAddress);
    EXPECT_EQ(f.shell.webAddresses,
              opens ? std::vector<std::string>{build::kWebAddress} : std::vector<std::string>{})
        << draw;
  }
}

TEST(StartUp, RecordsTheSamplesOnTheFirstStartOnly) {
  const auto withSamples = [](WindowFixture& w) {
    std::filesystem::create_directories(w.programFolder / "Samples");
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
      test::WriteFile(w.programFolder / "Samples" / name, "");
  };
  WindowFixture first(false, withSamples);
  const std::string stored = first.settings.values["Snapshot"];
  EXPECT_FALSE(stored.empty());
  const std::string folder = (first.programFolder / "Samples").string();
  // Three full paths of equal length plus one character between neighbours: for a folder path of
  // 20 characters, 3 * (20 + 6) + 2 = 80.
  EXPECT_EQ(CharacterCount(stored), 3 * (folder.size() + std::string("/a.txt").size()) + 2);

  WindowFixture later(false, [&](WindowFixture& w) {
    withSamples(w);
    w.settings.values["Snapshot"] = "kept";
  });
  EXPECT_EQ(later.settings.values["Snapshot"], "kept");

  // Without samples the empty record is tried twice, and again at every start.
  WindowFixture none;
  // An entry in writes is the key, an equals sign and the value, so this counts only the writes of
  // an empty record.
  EXPECT_EQ(std::count(none.settings.writes.begin(), none.settings.writes.end(), "Snapshot="), 2);
}

TEST(StartUp, TheSampleButtonAddsTheRecordedSamples) {
  WindowFixture f(false, [](WindowFixture& w) {
    std::filesystem::create_directories(w.programFolder / "Samples");
    test::WriteFile(w.programFolder / "Samples" / "a.txt", "");
  });
  f.dialogs.nextYes = true;
  QTest::mouseClick(f.window->samplesButton, Qt::LeftButton);
  ASSERT_EQ(f.window->fileList().EntryCount(), 1);
  EXPECT_EQ(f.window->fileList().EntryText(1), (f.programFolder / "Samples" / "a.txt").string());
  EXPECT_EQ(f.shell.folders,
            std::vector<std::string>{(f.programFolder / "Samples").string() + kSeparator});
}

TEST(Shutdown, ClosingTheWindowEndsTheProcessAlsoInTheMiddleOfARun) {
  WindowFixture f;
  f.window->show();
  test::TempDir in, out;
  for (const char* name : {"a.txt", "b.txt"}) {
    test::WriteFile(in / name, "x");
    f.window->fileList().AddEntry((in / name).string());
  }
  f.window->outputFolderBox->setText(QString::fromStdString(out.path().string()));
  // The hook runs inside StartRemoving, which is how the window gets closed while the run is still
  // on the stack.
  f.yield.hook = [&](int n) {
    if (n == 1) f.window->close();
  };
  f.window->StartRemoving();
  EXPECT_EQ(f.shell.endProcessCalls, 1);
}

TEST(Shutdown, EndsTheProcessAtOnce) {
  // The call ends the process it runs in, so gtest makes it in a child and checks that child's
  // exit code.
  EXPECT_EXIT(EndProcessNow(), ::testing::ExitedWithCode(0), "");
}

#ifndef _WIN32
// The default output folder on Linux: the XDG desktop folder, or the home folder where that
// does not exist.
TEST(QtShell, TheDesktopIsTheXdgDesktopFolderOrTheHomeWhereThereIsNone) {
  struct Case {
    const char* what;
    const char* userDirs;  // user-dirs.dirs, nullptr for none
    std::vector<const char*> made;
    const char* expected;  // below the home folder, "" for the home folder itself
  };
  // The last row makes Desktop but names another folder: a missing named folder leads to the home
  // folder, not to Desktop.
  const Case cases[] = {
      {"the default, there", nullptr, {"Desktop"}, "Desktop"},
      {"the default, missing", nullptr, {}, ""},
      {"a named one, there",
       "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n",
       {"Schreibtisch"},
       "Schreibtisch"},
      {"a named one, missing", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", {"Desktop"}, ""},
  };
  for (const Case& c : cases) {
    test::TempDir fake;
    std::filesystem::create_directories(fake / ".config");
    if (c.userDirs != nullptr) test::WriteFile(fake / ".config" / "user-dirs.dirs", c.userDirs);
    for (const char* folder : c.made) std::filesystem::create_directories(fake / folder);
    const test::EnvironmentSet home("HOME", fake.path().string());
    // XDG_CONFIG_HOME goes before .config in the home folder, so a value inherited from the
    // session could lead the lookup to the real user-dirs.dirs.
    const test::EnvironmentSet config("XDG_CONFIG_HOME", (fake / ".config").string());
    QtShell shell;
    const std::filesystem::path expected =
        *c.expected == 0 ? fake.path() : fake.path() / c.expected;
    EXPECT_EQ(shell.DesktopFolder(), expected.string()) << c.what;
  }
}
#endif

}  // namespace
}  // namespace kelvane
