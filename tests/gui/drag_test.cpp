/*
 * Drives the list with drags from outside and with reordering by mouse, through events sent to the
 * view's viewport. DragAndDrop plays a whole external drag and drops only what was accepted.
 * ReorderFixture fills the list and turns entry positions into mouse presses, moves and releases,
 * so a test reads as a path over positions. The results are read back from the file list, the
 * pointer state, the viewport's cursor and the scroll bar.
 */
#include <filesystem>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTreeView>
#include <QUrl>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "gui/gui_support.h"

namespace kelvane {
namespace {

using test::WindowFixture;

// Sends a drag over the list and then a drop; true when the drag was accepted.
bool DragAndDrop(MainWindow& w, QMimeData* data) {
  QWidget* viewport = w.listView->viewport();
  const QPoint at(20, 20);
  QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &enter);
  QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &move);
  // An accepted move whose drop action is IgnoreAction still counts as a refusal, and then no drop
  // is sent, as in a real drag.
  const bool accepted =
      enter.isAccepted() && move.isAccepted() && move.dropAction() != Qt::IgnoreAction;
  if (accepted) {
    QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
  }
  return accepted;
}

TEST(DropOnTheList, RefusesAnythingButLocalFilesAndAddsThoseInOrder) {
  WindowFixture f;
  f.window->show();
  test::TempDir dir;
  std::filesystem::create_directories(dir / "F" / "Sub");
  test::WriteFile(dir / "F" / "a.txt", "");
  test::WriteFile(dir / "F" / "Sub" / "b.txt", "");
  test::WriteFile(dir / "~file.txt", "");

  QMimeData text;
  text.setText(QString::fromUtf8("just some text"));
  EXPECT_FALSE(DragAndDrop(*f.window, &text));
  QMimeData web;
  web.setUrls({QUrl(QString::fromUtf8("https://www.example.org/page.txt"))});
  EXPECT_FALSE(DragAndDrop(*f.window, &web));
  EXPECT_EQ(f.window->fileList().EntryCount(), 0);

  QMimeData files;
  // The file comes before the folder, so the expected order shows that urls are taken as given and
  // the folder is replaced by its files, those in its subfolder included.
  files.setUrls({QUrl::fromLocalFile(QString::fromStdString((dir / "~file.txt").string())),
                 QUrl::fromLocalFile(QString::fromStdString((dir / "F").string()))});
  EXPECT_TRUE(DragAndDrop(*f.window, &files));
  EXPECT_EQ(test::EntriesOf(f.window->fileList()),
            (std::vector<std::string>{(dir / "~file.txt").string(), (dir / "F" / "a.txt").string(),
                                      (dir / "F" / "Sub" / "b.txt").string()}));
  EXPECT_TRUE(f.errors.messages.empty());
}

struct ReorderFixture : WindowFixture {
  explicit ReorderFixture(std::vector<std::string> texts, bool withAssets = false)
      : WindowFixture(withAssets) {
    for (const std::string& text : texts) window->fileList().AddEntry(text);
    window->show();
    // Added entries reach the view's model only when events run, and At() needs rows that are laid
    // out.
    QApplication::processEvents();
  }
  QWidget* viewport() { return window->listView->viewport(); }
  // Positions count from 1 as in the file list, model rows from 0: position 4 is row 3.
  QPoint At(int position) {
    return window->listView->visualRect(window->listView->model()->index(position - 1, 0)).center();
  }
  void Press(int position) {
    QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, At(position));
  }
  // The event is built by hand so that the caller decides which buttons count as held. The
  // NoButton argument is the button that changed, and a move changes none.
  void MoveTo(int position, Qt::MouseButtons buttons = Qt::LeftButton) {
    QMouseEvent move(QEvent::MouseMove, At(position), viewport()->mapToGlobal(At(position)),
                     Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(viewport(), &move);
  }
  void Release(int position) {
    QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, At(position));
  }
};

TEST(Reordering, CarriesTheDraggedEntryAlongOrExchangesTwoOnAJump) {
  {
    ReorderFixture f({"A", "B", "C", "D"});
    f.Press(1);
    // One step at a time A passes each neighbour: B A C D, then B C A D, then B C D A.
    for (int position : {2, 3, 4}) f.MoveTo(position);
    f.Release(4);
    EXPECT_EQ(test::EntriesOf(f.window->fileList()),
              (std::vector<std::string>{"B", "C", "D", "A"}));
    EXPECT_EQ(f.window->fileList().SelectedEntry(), 4);
    EXPECT_FALSE(f.window->dragging());
  }
  {
    ReorderFixture f({"A", "B", "C", "D"});
    f.Press(1);
    // A jump from 1 to 4 skips the entries between, so A and D change places while B and C stay.
    f.MoveTo(4);
    f.Release(4);
    EXPECT_EQ(test::EntriesOf(f.window->fileList()),
              (std::vector<std::string>{"D", "B", "C", "A"}));
  }
  {
    // Exchanging two equal texts leaves the list reading as before.
    ReorderFixture f({"/same", "B", "/same"});
    f.Press(1);
    f.MoveTo(3);
    EXPECT_EQ(test::EntriesOf(f.window->fileList()),
              (std::vector<std::string>{"/same", "B", "/same"}));
  }
}

TEST(Reordering, MovesWithoutAButtonOnlyResetThePointer) {
  ReorderFixture f({"A", "B", "C"});
  f.window->SetPointer(MainWindow::Pointer::kHover);
  f.MoveTo(3, Qt::NoButton);
  EXPECT_EQ(test::EntriesOf(f.window->fileList()), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(f.window->pointer(), MainWindow::Pointer::kDefault);
  // The busy pointer must survive the same move that resets the hover pointer.
  f.window->SetPointer(MainWindow::Pointer::kBusy);
  f.MoveTo(2, Qt::NoButton);
  EXPECT_TRUE(f.window->isBusy());
}

TEST(Reordering, ShowsTheDragPointerUntilReleaseThenTheArrow) {
  for (const bool withAssets : {true, false}) {
    ReorderFixture f({"A", "B"}, withAssets);
    f.Press(1);
    // Without the asset files the press leaves the plain arrow, so the drag pointer depends on
    // them being there.
    EXPECT_EQ(f.viewport()->cursor().shape(), withAssets ? Qt::BitmapCursor : Qt::ArrowCursor);
    f.MoveTo(2);
    f.Release(2);
    EXPECT_EQ(f.viewport()->cursor().shape(), Qt::ArrowCursor);
  }
}

TEST(Reordering, ScrollsOnlyAboveAndBelowTheScreenRows) {
  std::vector<std::string> texts;
  for (int i = 1; i <= 60; ++i) texts.push_back("entry " + std::to_string(i));
  struct Case {
    int row;
    int from, to;      // drag from this entry onto that one
    int visibleAfter;  // the entry that must be in view afterwards, 0 for no scrolling
  };
  // Rows 364 and 365 stand on either side of the lower limit: the first leaves the view alone, the
  // second brings entry 8 into view, one past the target 7. Upwards, at row 300, it is entry 4,
  // one before the target 5.
  const Case cases[] = {
      {400, 6, 7, 8}, {300, 6, 5, 4}, {330, 6, 7, 0}, {364, 6, 7, 0}, {365, 6, 7, 8}};
  for (const Case& c : cases) {
    ReorderFixture f(texts);
    QTreeView* view = f.window->listView;
    // Sets the pointer's place on the screen, apart from the positions the mouse events carry,
    // which stay at the centres of the entries.
    QCursor::setPos(QPoint(100, c.row));
    ASSERT_EQ(QCursor::pos().y(), c.row);  // the pointer the handler reads
    f.window->fileList().EnsureEntryVisible(c.from);
    QApplication::processEvents();
    const int scrolledBefore = view->verticalScrollBar()->value();
    f.Press(c.from);
    f.MoveTo(c.to);
    f.Release(c.to);
    // From and to are neighbours in every case, so the entry ends at the target whether or not the
    // view scrolled.
    EXPECT_EQ(f.window->fileList().EntryText(c.to), "entry " + std::to_string(c.from)) << c.row;
    if (c.visibleAfter == 0) {
      EXPECT_EQ(view->verticalScrollBar()->value(), scrolledBefore) << c.row;
    } else {
      const QRect shown = view->visualRect(view->model()->index(c.visibleAfter - 1, 0));
      EXPECT_TRUE(view->viewport()->rect().contains(shown)) << c.row;
    }
  }
}

}  // namespace
}  // namespace kelvane
