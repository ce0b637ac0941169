/*
 * Exercises the file list through the window that owns it: adding, replacing, removing, selecting
 * and finding entries, and clearing them all. Positions count from 1, while the view's model
 * counts rows from 0. The list's own count and texts change at once, but the model follows when
 * events are processed, so tests that look at rows run the event loop first. Removal and clearing
 * are also tried under the busy pointer, which must block them.
 */
#include <QPushButton>
#include <QTreeView>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "gui/gui_support.h"

namespace kelvane {
namespace {

using test::WindowFixture;

TEST(FileList, KeepsEntriesInOrderExactlyAsAdded) {
  WindowFixture f;
  FileList& list = f.window->fileList();
  EXPECT_EQ(list.EntryCount(), 0);
  const std::string notUtf8 = "/data/caf\xe9\xff.txt";  // Latin-1 bytes, not UTF-8
  for (const std::string& path : {std::string("/b/z.txt"), std::string("/a/a.txt"),
                                  std::string("/b/z.txt"), notUtf8, std::string()}) {
    list.AddEntry(path);
  }
  // Never sorted, duplicates kept, nothing checked.
  EXPECT_EQ(test::EntriesOf(list),
            (std::vector<std::string>{"/b/z.txt", "/a/a.txt", "/b/z.txt", notUtf8, ""}));
  EXPECT_TRUE(list.ContainsEntry("/b/z.txt"));
  EXPECT_FALSE(list.ContainsEntry("/B/Z.TXT"));  // letter case counts
  EXPECT_TRUE(list.ContainsEntry(notUtf8));

  // Position 2 held /a/a.txt. Removing entry 1 afterwards moves the replaced text up to position
  // 1.
  list.SetEntryText(2, "/c/replaced.txt");
  list.RemoveEntry(1);
  EXPECT_EQ(test::EntriesOf(list),
            (std::vector<std::string>{"/c/replaced.txt", "/b/z.txt", notUtf8, ""}));

  // Four entries are left, so 5 is the first position past the end, and 0 and -1 lie below the
  // first.
  for (const int bad : {0, 5, -1}) {
    EXPECT_THROW(list.EntryText(bad), Failure) << bad;
    EXPECT_THROW(list.RemoveEntry(bad), Failure) << bad;
    EXPECT_THROW(list.SelectEntry(bad), Failure) << bad;
  }
  list.ClearEntries();
  EXPECT_EQ(list.EntryCount(), 0);
  EXPECT_FALSE(list.SelectedEntry().has_value());
}

TEST(FileList, ShowsEntriesAndFindsThemByPoint) {
  WindowFixture f;
  f.window->show();
  FileList& list = f.window->fileList();
  for (int i = 1; i <= 40; ++i) list.AddEntry("/folder/file" + std::to_string(i) + ".txt");
  QApplication::processEvents();
  QTreeView* view = f.window->listView;
  EXPECT_EQ(view->model()->rowCount(), 40);
  EXPECT_EQ(view->model()->index(2, 0).data().toString(), QString::fromUtf8("/folder/file3.txt"));

  list.SelectEntry(3);
  EXPECT_EQ(list.SelectedEntry(), 3);

  // Point in the list's own coordinates: below the header lies the first entry.
  const QRect first = view->visualRect(view->model()->index(0, 0));
  // visualRect answers in viewport coordinates, but EntryAtPoint takes those of the whole view,
  // header included, so the point has to be mapped.
  const QPoint inList = view->viewport()->mapTo(view, first.center());
  EXPECT_EQ(list.EntryAtPoint(inList), 1);
  EXPECT_EQ(list.EntryAtPoint(QPoint(5, 5)), std::nullopt);  // on the header

  // The last entry is scrolled to first, so that the point lookup is also tried with the view
  // scrolled.
  list.EnsureEntryVisible(40);
  const QRect last = view->visualRect(view->model()->index(39, 0));
  EXPECT_TRUE(view->viewport()->rect().contains(last.center()));
  EXPECT_EQ(list.EntryAtPoint(view->viewport()->mapTo(view, last.center())), 40);
}

TEST(FileList, TakesAHundredThousandEntriesInOneGo) {
  WindowFixture f;
  f.window->show();
  FileList& list = f.window->fileList();
  for (int i = 0; i < 100000; ++i) list.AddEntry("/f/" + std::to_string(i));
  EXPECT_EQ(list.EntryCount(), 100000);  // counted before they are shown
  QApplication::processEvents();
  EXPECT_EQ(f.window->listView->model()->rowCount(), 100000);
  EXPECT_EQ(list.EntryText(100000), "/f/99999");
}

// Removal by the Delete key, with and without Shift, and by double-click.
TEST(FileListRemoval, RemovesTheSelectedEntryUnlessBusyOrEmpty) {
  struct Case {
    const char* what;
    // Carries out one way of removing on the given window, so that each way goes through the same
    // steps below.
    std::function<void(MainWindow&)> remove;
  };
  const Case cases[] = {
      {"Delete", [](MainWindow& w) { QTest::keyClick(w.listView, Qt::Key_Delete); }},
      {"Shift+Delete",
       [](MainWindow& w) { QTest::keyClick(w.listView, Qt::Key_Delete, Qt::ShiftModifier); }},
      {"double-click",
       [](MainWindow& w) {
         // Model row 1 is entry 2, the one selected below. The rectangle is looked up when the
         // removal runs, as the rows do not exist when the table is built.
         const QRect row = w.listView->visualRect(w.listView->model()->index(1, 0));
         QTest::mouseDClick(w.listView->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
       }},
  };
  for (const Case& c : cases) {
    WindowFixture f;
    MainWindow& w = *f.window;
    w.show();
    FileList& list = w.fileList();
    c.remove(w);  // empty list: nothing happens
    EXPECT_EQ(list.EntryCount(), 0) << c.what;

    for (const char* path : {"A", "B", "C"}) list.AddEntry(path);
    list.SelectEntry(2);
    w.SetPointer(MainWindow::Pointer::kBusy);
    c.remove(w);
    EXPECT_EQ(test::EntriesOf(list), (std::vector<std::string>{"A", "B", "C"}))
        << c.what << " while busy";

    w.SetPointer(MainWindow::Pointer::kDefault);
    // Selected again, so the removal does not depend on what the blocked attempt left selected.
    list.SelectEntry(2);
    c.remove(w);
    EXPECT_EQ(test::EntriesOf(list), (std::vector<std::string>{"A", "C"})) << c.what;
    // The entries after a removed one move up: C was at 3 and is now at 2.
    EXPECT_EQ(list.EntryText(2), "C");
    EXPECT_TRUE(f.errors.messages.empty());
  }
}

TEST(FileListRemoval, OtherKeysAndNoSelectionRemoveNothing) {
  WindowFixture f;
  MainWindow& w = *f.window;
  w.show();
  for (const char* path : {"A", "B"}) w.fileList().AddEntry(path);
  // Called directly, since a real double-click on a row could select it first.
  w.ListDoubleClicked();  // nothing selected yet
  w.fileList().SelectEntry(1);
  QTest::keyClick(w.listView, Qt::Key_Backspace);
  QTest::keyClick(w.listView, Qt::Key_Down);  // the list's own: moves the selection
  EXPECT_EQ(w.fileList().EntryCount(), 2);
  EXPECT_EQ(w.fileList().SelectedEntry(), 2);
  // Calls the key handler without a key event. The Down key left entry 2 selected, so B goes and A
  // stays.
  w.ListKeyPressed(46, 0);
  EXPECT_EQ(test::EntriesOf(w.fileList()), std::vector<std::string>{"A"});
}

TEST(ClearList, EmptiesTheListAtOnceUnlessBusy) {
  WindowFixture f;
  MainWindow& w = *f.window;
  w.show();
  for (const char* path : {"A", "B", "A"}) w.fileList().AddEntry(path);

  w.SetPointer(MainWindow::Pointer::kBusy);
  QTest::mouseClick(w.clearListButton, Qt::LeftButton);
  // The count is read before events run, so it shows that the click itself removed nothing.
  EXPECT_EQ(w.fileList().EntryCount(), 3);

  w.SetPointer(MainWindow::Pointer::kDefault);
  QTest::mouseClick(w.clearListButton, Qt::LeftButton);
  // The list is empty as soon as the click returns; the model's rows are checked only after events
  // have run.
  EXPECT_EQ(w.fileList().EntryCount(), 0);
  QApplication::processEvents();
  EXPECT_EQ(w.listView->model()->rowCount(), 0);
  EXPECT_TRUE(f.errors.messages.empty());
}

}  // namespace
}  // namespace kelvane
