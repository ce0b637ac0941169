/*
 * Works the main window's mode buttons, output folder box, Browse and Add All with clicks and key
 * presses, and checks what they save to a recorded settings store or add to the list. Each test
 * has its own fixture. The record of writes is emptied before the steps under test, so the
 * comparisons cover only what those steps write, in order. Dialog answers are set before the click
 * that asks for them, and the yield hook lets a test act in the middle of a run.
 */
#include <filesystem>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "base/paths.h"
#include "gui/gui_support.h"

namespace kelvane {
namespace {

using test::WindowFixture;

TEST(ModeOptions, EachSelectionWritesAllThreeKeysInOrder) {
  WindowFixture f;
  f.window->show();
  f.settings.writes.clear();
  // The click is aimed near the left edge, where the button's indicator is, because a radio button
  // reacts only on its indicator and label and the widget's centre may lie beyond them.
  QTest::mouseClick(f.window->modeButtons[2], Qt::LeftButton, Qt::NoModifier, QPoint(6, 8));
  EXPECT_EQ(f.settings.writes,
            (std::vector<std::string>{"Option1=False", "Option2=False", "Option3=True"}));
  // Chosen in code it is the same; choosing the chosen one again writes nothing.
  f.settings.writes.clear();
  f.window->modeButtons[0]->setChecked(true);
  f.window->modeButtons[0]->setChecked(true);
  EXPECT_EQ(f.settings.writes,
            (std::vector<std::string>{"Option1=True", "Option2=False", "Option3=False"}));
}

TEST(OutputFolderBox, WritesEveryChangeTypedOrAssigned) {
  WindowFixture f;
  f.window->show();
  // Emptied before the record is, so that typing starts from nothing and this change is not
  // counted among the four.
  f.window->outputFolderBox->clear();
  f.settings.writes.clear();
  f.window->outputFolderBox->setFocus();
  QTest::keyClicks(f.window->outputFolderBox, QString::fromUtf8("/out"));
  EXPECT_EQ(f.settings.writes,
            (std::vector<std::string>{"Text1=/", "Text1=/o", "Text1=/ou", "Text1=/out"}));
  f.window->outputFolderBox->setText(QString());
  EXPECT_EQ(f.settings.writes.back(), "Text1=");
  EXPECT_EQ(f.settings.values["Text1"], "");

  // A store that cannot be written loses the value but never the window.
  f.settings.failWrites = true;
  QTest::keyClicks(f.window->outputFolderBox, QString::fromUtf8("x"));
  f.window->modeButtons[1]->setChecked(true);
  EXPECT_EQ(f.window->outputFolderBox->text(), QString::fromUtf8("x"));
  EXPECT_TRUE(f.errors.messages.empty());
}

TEST(BrowseButton, PutsThePickedFolderIntoTheBoxWhichSavesIt) {
  WindowFixture f;
  f.window->show();
  f.settings.writes.clear();
  // Set in the values directly, so it leaves no entry in the writes compared below.
  f.settings.values["LastFolderDot"] = "/before";
  f.dialogs.nextFolder = "/data";
  QTest::mouseClick(f.window->browseButton, Qt::LeftButton);
  const std::string shown = std::string("/data") + kSeparator;  // with the system's separator
  EXPECT_EQ(f.window->outputFolderBox->text().toStdString(), shown);
  EXPECT_EQ(f.settings.writes, (std::vector<std::string>{"LastFolderDot=/data", "Text1=" + shown}));
  EXPECT_EQ(f.dialogs.folderRequests.back().startFolder, "/before");

  f.settings.writes.clear();
  f.dialogs.nextFolder = "";
  QTest::mouseClick(f.window->browseButton, Qt::LeftButton);
  EXPECT_TRUE(f.settings.writes.empty());
  EXPECT_EQ(f.window->outputFolderBox->text().toStdString(), shown);
}

TEST(AddAllInTheWindow, AddsTheTreeWithTheBusyPointerAndClearListHoldsStill) {
  WindowFixture f;
  f.window->show();
  test::TempDir dir;
  std::filesystem::create_directories(dir / "Sub");
  test::WriteFile(dir / "a.txt", "");
  test::WriteFile(dir / "Sub" / "b.txt", "");
  f.window->fileList().AddEntry("/listed/before");
  f.dialogs.nextAnswer = "txt";
  f.dialogs.nextFolder = dir.path().string();
  bool busySeen = false;
  f.yield.hook = [&](int) {
    // Kept with "or", since one yield seen busy is enough and a later one must not undo it.
    busySeen = busySeen || f.window->isBusy();
    QTest::mouseClick(f.window->clearListButton, Qt::LeftButton);  // held still while busy
  };
  QTest::mouseClick(f.window->addAllButton, Qt::LeftButton);
  EXPECT_TRUE(busySeen);
  EXPECT_FALSE(f.window->isBusy());
  ASSERT_EQ(f.window->fileList().EntryCount(), 3);
  // Places count from 1, and the entry listed beforehand keeps the first.
  EXPECT_EQ(f.window->fileList().EntryText(1), "/listed/before");
  EXPECT_EQ(f.window->fileList().EntryText(2), (dir / "a.txt").string());
  EXPECT_EQ(f.window->fileList().EntryText(3), (dir / "Sub" / "b.txt").string());
  EXPECT_TRUE(f.errors.messages.empty());
  EXPECT_TRUE(f.dialogs.messages.empty());
}

}  // namespace
}  // namespace kelvane
