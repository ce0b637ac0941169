#include <filesystem>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "gui/gui_support.h"
#include "gui/progress_bar.h"

namespace kelvane {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WindowFixture;
using test::WriteFile;

struct BarState {
  double value;
  std::string text;
  bool busy;
};

// A window with three input files picked through Add File(s) and an output folder.
struct RunFixture : WindowFixture {
  RunFixture() {
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
      WriteFile(in / name, std::string(name) + "\r\n\r\nend");
      dialogs.nextOpenFiles.push_back((in / name).string());
    }
    window->show();
    QTest::mouseClick(window->addFilesButton, Qt::LeftButton);
    window->outputFolderBox->setText(QString::fromStdString(out.path().string()));
    window->modeButtons[1]->setChecked(true);
    yield.hook = [this](int) {
      bars.push_back({window->progressBar->barValue(), window->progressBar->text().toStdString(),
                      window->isBusy()});
      if (atYield) atYield(yield.count);
    };
  }
  std::vector<std::string> Entries() { return test::EntriesOf(window->fileList()); }
  TempDir in, out;
  std::vector<BarState> bars;
  std::function<void(int)> atYield;
};

TEST(StartRemovingInTheWindow, RunsTheListWithProgressAndSaysDone) {
  RunFixture f;
  ASSERT_EQ(f.window->fileList().EntryCount(), 3);
  QTest::mouseClick(f.window->startButton, Qt::LeftButton);

  ASSERT_EQ(f.bars.size(), 3u);
  EXPECT_NEAR(f.bars[0].value, 33.33, 0.01);
  EXPECT_NEAR(f.bars[1].value, 66.67, 0.01);
  EXPECT_DOUBLE_EQ(f.bars[2].value, 100);
  EXPECT_EQ(f.bars[0].text, "Processing: a.txt");
  EXPECT_EQ(f.bars[2].text, "Processing: c.txt");
  EXPECT_FALSE(f.bars[0].busy);
  EXPECT_TRUE(f.bars[1].busy);
  // The bar draws the fraction at hundredths of a step.
  EXPECT_EQ(f.window->progressBar->maximum(), 10000);

  EXPECT_DOUBLE_EQ(f.window->progressBar->barValue(), 0);
  // The bar is drawn a moment later, at the last value it was given.
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.window->progressBar->value() == 0; }));
  EXPECT_EQ(f.window->progressBar->text().toStdString(), "Progress Bar");
  EXPECT_FALSE(f.window->isBusy());
  ASSERT_EQ(f.dialogs.messages.size(), 1u);
  EXPECT_EQ(f.dialogs.messages[0].text, "Done.");
  EXPECT_EQ(f.dialogs.messages[0].title, "Kelvane");
  EXPECT_EQ(ReadFile(f.out / "b.txt"), "b.txtend");
  EXPECT_TRUE(f.errors.messages.empty());
}

TEST(StartRemovingInTheWindow, ASecondRunInsideAYieldRunsToItsEndToo) {
  RunFixture f;
  f.atYield = [&](int n) {
    if (n == 2) f.window->StartRemoving();
  };
  f.window->StartRemoving();
  // The nested run did all three entries and said so; the outer one went on after it.
  EXPECT_EQ(f.dialogs.MessageTexts(), (std::vector<std::string>{"Done.", "Done."}));
  EXPECT_EQ(f.yield.count, 6);
  EXPECT_EQ(ReadFile(f.out / "c.txt"), "c.txtend");
  EXPECT_FALSE(f.window->isBusy());
  EXPECT_TRUE(f.errors.messages.empty());
}

TEST(StartRemovingInTheWindow, RemovalsHoldStillOnceBusyAndAddedFilesWait) {
  RunFixture f;
  WriteFile(f.in / "late.txt", "late\r\n\r\nfile");
  f.atYield = [&](int n) {
    if (n == 1) {
      // Before the busy pointer: the removal is taken, the run keeps its start count.
      f.window->fileList().SelectEntry(3);
      QTest::keyClick(f.window->listView, Qt::Key_Delete);
      f.dialogs.nextOpenFiles = {(f.in / "late.txt").string()};
      QTest::mouseClick(f.window->addFilesButton, Qt::LeftButton);
    }
    if (n == 2) {
      f.window->fileList().SelectEntry(1);
      QTest::keyClick(f.window->listView, Qt::Key_Delete);
      QTest::mouseClick(f.window->clearListButton, Qt::LeftButton);
    }
  };
  f.window->StartRemoving();
  EXPECT_EQ(f.Entries(),
            (std::vector<std::string>{(f.in / "a.txt").string(), (f.in / "b.txt").string(),
                                      (f.in / "late.txt").string()}));
  // Three passes by the count at the start; the third found the added file in place 3.
  EXPECT_EQ(f.yield.count, 3);
  EXPECT_TRUE(fs::exists(f.out / "late.txt"));
  EXPECT_FALSE(fs::exists(f.out / "c.txt"));
  EXPECT_TRUE(f.errors.messages.empty());
}

TEST(ProgressBarDrawing, DrawsTheLatestValueAtHundredthsAndTheTextAsGiven) {
  ProgressBar bar;
  bar.SetBarValue(10);
  bar.SetBarValue(100.0 / 3);
  bar.SetBarText(QString::fromUtf8("Processing: 100%p %v.txt"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar.value() == 3333; }));
  EXPECT_EQ(bar.text(), QString::fromUtf8("Processing: 100%p %v.txt"));
  bar.SetBarValue(250);  // more than full is drawn full
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar.value() == 10000; }));
  EXPECT_DOUBLE_EQ(bar.barValue(), 250);
}

}  // namespace
}  // namespace kelvane
