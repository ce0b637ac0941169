/*
 * Builds the main window and the Qt dialogs for real and asks the widgets what they hold. Tests
 * that use a WindowFixture act on the window through its public controls and read results from the
 * recorders beside it; an error box that such a test leaves unread fails it when the fixture is
 * destroyed. A modal box blocks the call that opens it, so those tests hand WithModalBox two
 * functions: one opens the box, the other inspects it while it is up. The ApplySkin tests that
 * load the sheet clear the application's style sheet at their end, because the application
 * outlives the single test.
 */
#include <algorithm>
#include <cmath>

#include <QAccessible>
#include <QDir>
#include <QFileDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTreeView>
#include <QtTest/QTest>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "gui/gui_support.h"
#include "gui/main_window_layout.h"
#include "gui/progress_bar.h"
#include "gui/qt_ports.h"

namespace kelvane {
namespace {

using test::WindowFixture;

// With QStrings on both sides of a comparison, a failure prints both as text through PrintTo.
QString Q(const char* text) { return QString::fromUtf8(text); }

// A control of none of these kinds, such as the list, gives an empty string, so its row in the
// design table must have an empty caption. A line edit has no caption, so its contents stand in
// for one.
QString CaptionOf(QWidget* control) {
  if (auto* box = qobject_cast<QGroupBox*>(control)) return box->title();
  if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->text();
  if (auto* bar = qobject_cast<QProgressBar*>(control)) return bar->text();
  if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
  return {};
}

TEST(MainWindowLayout, PlacesEveryControlWithItsCaptionAndFont) {
  // A store that chooses no mode shows the design's own state.
  WindowFixture f(false, [](WindowFixture& w) {
    // Without these values the start-up would fill in its defaults: the first mode chosen and a
    // folder in the output box. Text1 has to be empty because CaptionOf reads that box's contents
    // as its caption.
    w.settings.values = {
        {"Option1", "False"}, {"Option2", "False"}, {"Option3", "False"}, {"Text1", ""}};
  });
  MainWindow& w = *f.window;
  EXPECT_EQ(w.windowTitle(), Q("Kelvane"));
  EXPECT_EQ(w.size(), QSize(536, 461));
  EXPECT_EQ(w.minimumSize(), w.maximumSize());  // no resizing
  EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(w.palette().color(QPalette::Window), QColor(Qt::white));

  // Every control of the design table, at twips / 15 rounded, in its container, captioned.
  ASSERT_EQ(std::size(kMainWindowControls), 14u);
  // Each row is looked up by object name, so renaming a control in the window without renaming its
  // row fails here.
  for (const ControlPlace& design : kMainWindowControls) {
    // The length is passed along, so the name does not need a null at its end.
    const QString name = QString::fromUtf8(design.name.data(), design.name.size());
    auto* control = w.findChild<QWidget*>(name);
    ASSERT_NE(control, nullptr) << name.toStdString();
    // The container is compared by object name too. It matters for the next check, because
    // geometry() is relative to the parent: the right numbers in the wrong container would put the
    // control elsewhere.
    EXPECT_EQ(control->parentWidget()->objectName().toStdString(), design.container)
        << name.toStdString();
    // At 96 DPI a pixel is 1440 / 96 = 15 twips. For example, 645 twips give 43 pixels exactly,
    // and 250 give 16.67, rounded to 17. A whole number over 15 is never exactly halfway, so the
    // direction in which ties round does not matter.
    const auto pixels = [](int twips) { return static_cast<int>(std::lround(twips / 15.0)); };
    EXPECT_EQ(control->geometry(), QRect(pixels(design.place.left), pixels(design.place.top),
                                         pixels(design.place.width), pixels(design.place.height)))
        << name.toStdString();
    EXPECT_EQ(CaptionOf(control).toStdString(), design.caption) << name.toStdString();
    // QFontInfo reports the font the system really matched, not the one asked for. Liberation Sans
    // is accepted because it has the same character widths as Arial, so the captions take the same
    // room.
    const QFontInfo font(control->font());
    EXPECT_TRUE(font.family() == Q("Arial") || font.family() == Q("Liberation Sans"))
        << name.toStdString() << ": " << font.family().toStdString();
    EXPECT_TRUE(font.bold()) << name.toStdString();
    // The size is read from the requested font, as a matched one may be rounded. At 96 DPI, 11.25
    // points are 15 pixels and 9 points are 12. Radio buttons are not QPushButtons, so they fall
    // under the 9.
    EXPECT_DOUBLE_EQ(control->font().pointSizeF(),
                     qobject_cast<QPushButton*>(control) != nullptr ? 11.25 : 9)
        << name.toStdString();
  }
  // Two places as the design's own pixels, so that the rounding itself is checked.
  EXPECT_EQ(w.listView->geometry(), QRect(8, 8, 520, 148));
  EXPECT_EQ(w.modeButtons[1]->geometry(), QRect(16, 43, 377, 17));
  // No mode is chosen by the design itself.
  EXPECT_FALSE(w.modeButtons[0]->isChecked() || w.modeButtons[1]->isChecked() ||
               w.modeButtons[2]->isChecked());
  EXPECT_EQ(w.listView->toolTip(),
            Q("Drag and drop files here. Double-click item to remove it. Move | line to right "
              "and out of window to reveal full names."));
}

// Compares the whole order at once, so a control that is missing from the focus chain fails the
// test just as a misplaced one does.
TEST(MainWindowLayout, FollowsTheTabOrderOfTheDesign) {
  WindowFixture f;
  MainWindow& w = *f.window;
  const std::vector<QWidget*> order = {w.listView,        w.outputFolderBox, w.browseButton,
                                       w.addFilesButton,  w.addAllButton,    w.startButton,
                                       w.clearListButton, w.samplesButton,   w.modeButtons[0],
                                       w.modeButtons[1],  w.modeButtons[2]};
  // The focus chain also runs through the inner parts of the controls; keep the controls.
  std::vector<QWidget*> chain;
  QWidget* at = order.front();
  // The focus chain is a ring, so the walk is over when it comes back to the list. The first step
  // is taken before that is tested, or the loop would end where it starts. The size bound stops a
  // walk that keeps meeting listed controls without getting back.
  do {
    if (std::find(order.begin(), order.end(), at) != order.end()) chain.push_back(at);
    at = at->nextInFocusChain();
  } while (at != order.front() && chain.size() < 100);
  EXPECT_EQ(chain, order);
}

// The Clear list button serves as the probe: one entry goes in, and a count of 0 afterwards means
// the button was pressed, while 1 means the key was ignored.
TEST(Keyboard, EnterPressesTheFocusedButtonOnceAndSpaceStillDoes) {
  struct Case {
    const char* what;
    int key;
    Qt::KeyboardModifiers modifiers;
    bool autoRepeat;
    bool presses;
  };
  const Case cases[] = {
      {"Return", Qt::Key_Return, Qt::NoModifier, false, true},
      {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, false, true},
      {"a held Return's repeat", Qt::Key_Return, Qt::NoModifier, true, false},
      {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, false, false},
  };
  for (const Case& c : cases) {
    // A new window for each case, so that an entry left by a case that must not press cannot spoil
    // the next count.
    WindowFixture f;
    f.window->show();
    f.window->fileList().AddEntry("/listed");
    f.window->clearListButton->setFocus();
    // The event is built by hand because QTest::keyClick has no way to mark a key as
    // auto-repeated. Only the press is sent, with no release, so Enter has to act on the press
    // itself.
    QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, QString(), c.autoRepeat);
    QApplication::sendEvent(f.window->clearListButton, &press);
    EXPECT_EQ(f.window->fileList().EntryCount(), c.presses ? 0 : 1) << c.what;
  }
  WindowFixture f;
  f.window->show();
  f.window->fileList().AddEntry("/listed");
  f.window->clearListButton->setFocus();
  // Space clicks a Qt button on release, so this needs keyClick, which sends both the press and
  // the release.
  QTest::keyClick(f.window->clearListButton, Qt::Key_Space);
  EXPECT_EQ(f.window->fileList().EntryCount(), 0);
}

TEST(Accessibility, EveryControlHasANameAndADescriptionAScreenReaderReads) {
  WindowFixture f;
  // Walking the design table means that a control added to it is checked here as well, without a
  // change to this test.
  for (const ControlPlace& design : kMainWindowControls) {
    auto* control =
        f.window->findChild<QWidget*>(QString::fromUtf8(design.name.data(), design.name.size()));
    ASSERT_NE(control, nullptr);
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(control);
    // The query gives null for an object without an accessible interface, so the test stops here
    // instead of reading through it.
    ASSERT_NE(spoken, nullptr) << design.name;
    EXPECT_FALSE(spoken->text(QAccessible::Name).isEmpty()) << design.name;
    EXPECT_FALSE(spoken->text(QAccessible::Description).isEmpty()) << design.name;
  }
  // The three that had none: the list, the bar and "...".
  const auto nameOf = [](QWidget* control) {
    return QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name).toStdString();
  };
  EXPECT_EQ(nameOf(f.window->listView), "Files to process");
  EXPECT_EQ(nameOf(f.window->progressBar), "Progress");
  EXPECT_EQ(nameOf(f.window->browseButton), "Browse for the output folder");
  // Invisible: the captions stay the design's.
  EXPECT_EQ(f.window->browseButton->text(), Q("..."));
}

TEST(MainWindowLayout, ShowsTheSingleFileColumnWiderThanNothingAndNarrowerThanTheList) {
  WindowFixture f;
  QTreeView* list = f.window->listView;
  ASSERT_EQ(list->model()->columnCount(), 1);
  EXPECT_EQ(list->model()->headerData(0, Qt::Horizontal).toString(), Q("File(s)"));
  // 467 pixels leave room inside the list, which is 520 wide, so no sideways scrolling is needed
  // at first.
  EXPECT_EQ(list->header()->sectionSize(0), 467);
  // The user may widen it past the list; the list then scrolls sideways.
  f.window->show();
  list->header()->resizeSection(0, 2000);
  // The view lays itself out again through the event loop. Read before that, the scroll bar could
  // still have the range of the narrow column.
  QApplication::processEvents();
  EXPECT_GT(list->horizontalScrollBar()->maximum(), 0);
}

TEST(ApplicationTitle, CutsBeforeTheLastSpaceUntilShortEnough) {
  struct Case {
    const char* name;
    const char* title;
  };
  // A name with a space loses its last word even when it is short: "Kelvane Remover" has only 15
  // characters and is still cut. After that, length decides. The long name goes from 63 characters
  // to 55, 48, 43 and then 34, where the cutting stops, so 43 is still too long and 34 is not.
  const Case cases[] = {
      {"Kelvane", "Kelvane"},  // no space: nothing to cut
      {"Kelvane Line Remover", "Kelvane Line"},
      {"Kelvane Remover", "Kelvane"},
      {"An Extremely Long Product Name For Removing Line Breaks Quickly",
       "An Extremely Long Product Name For"},
  };
  for (const Case& c : cases) EXPECT_EQ(ApplicationTitleFor(Q(c.name)), Q(c.title)) << c.name;
  WindowFixture f;
  EXPECT_EQ(f.window->applicationTitle(), Q("Kelvane"));
}

// A missing skin file is an ordinary state and brings no error box. A skin path that exists but
// cannot be loaded is treated differently, as a later test shows.
TEST(ApplySkin, ChangesNothingWithoutTheSkinFile) {
  WindowFixture f;
  EXPECT_FALSE(f.window->skin().loaded());
  EXPECT_TRUE(f.window->styleSheet().isEmpty());
  EXPECT_EQ(f.window->palette().color(QPalette::Window), QColor(Qt::white));
  // A child widget that does not fill its own background lets the white of the window show
  // through.
  EXPECT_FALSE(f.window->modeButtons[0]->autoFillBackground());
  EXPECT_TRUE(f.errors.messages.empty());
}

TEST(ApplySkin, ColoursByKindThenLoadsAndAppliesTheSheet) {
  WindowFixture f(/*withAssets=*/true);
  MainWindow& w = *f.window;
  // Read from the application's palette, not written as a fixed colour, so the test holds under
  // whatever theme it runs.
  const QColor face = QApplication::palette().color(QPalette::Button);
  EXPECT_EQ(w.palette().color(QPalette::Window), face);
  for (QWidget* control :
       {static_cast<QWidget*>(w.modeButtons[0]), static_cast<QWidget*>(w.modeButtons[2]),
        static_cast<QWidget*>(w.outputFolderFrame), static_cast<QWidget*>(w.modeFrame)}) {
    EXPECT_EQ(control->palette().color(QPalette::Window), face);
  }
  // The text box keeps the ordinary colour for text fields, so the recolouring goes by the kind of
  // control and does not reach everything.
  EXPECT_EQ(w.outputFolderBox->palette().color(QPalette::Base),
            QApplication::palette().color(QPalette::Base));
  // The window must hold the file's text unchanged, so the sheet is compared with the file as
  // copied into the program folder.
  const std::string sheet = test::ReadFile(f.programFolder / "x" / "o.cjs");
  EXPECT_EQ(w.styleSheet().toStdString(), sheet);
  // The other option bits are masked away, so they may be set or not without failing this.
  EXPECT_EQ(w.skin().applyOptions() & SkinFramework::kApplyToControls, 1u);
  EXPECT_TRUE(f.errors.messages.empty());
  // A style sheet left on the application would go on styling the windows of the tests that run
  // after this one.
  qApp->setStyleSheet(QString());
}

// The skin gives buttons no padding of their own; a message box's and a dialog's buttons
// still come at the platform's usual size (75 by 23 at 96 DPI), not shrunk to their words.
TEST(ApplySkin, MessageBoxButtonsKeepTheUsualSize) {
  WindowFixture f(/*withAssets=*/true);
  // Declared after the fixture, so it is destroyed before the window that is its parent. The other
  // way round, the parent would delete an object that lives on the stack. Being a child of the
  // window, the box also takes on the window's style sheet.
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Kelvane"), QStringLiteral("Go on?"),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok, f.window.get());
  box.show();
  // Lets the box finish its layout, so that the widths and heights read below are the final ones.
  QCoreApplication::processEvents();
  for (QAbstractButton* button : box.buttons()) {
    // At least, not exactly, because a longer caption or a larger platform font may make a button
    // bigger.
    EXPECT_GE(button->width(), 75) << button->text().toStdString();
    EXPECT_GE(button->height(), 23) << button->text().toStdString();
  }
  box.hide();
  qApp->setStyleSheet(QString());
}

// Builds the window from its separate parts, because the folder has to hold the unusable skin
// before the window starts up.
TEST(ApplySkin, ASkinThatCannotBeLoadedIsReportedAndLeavesTheRestUndone) {
  test::TempDir folder;
  std::filesystem::create_directories(folder / "x" / "o.cjs");  // a folder, not a file
  test::RecordingReporter errors;
  NoYield yield;
  test::ScriptedDialogs dialogs;
  test::MemorySettings settings;
  test::FakeShell shell;
  shell.programFolder = folder.path().string();
  // Declared last, so the window is destroyed before the reporter, dialogs, settings and shell it
  // was given.
  MainWindow w({errors, yield, dialogs, settings, shell, platform::NativeFileSystem()});
  // Comparing the whole list shows that exactly one box came up, so messages[0] below is that box.
  EXPECT_EQ(errors.Lines(), std::vector<int>{102});
  EXPECT_NE(errors.messages[0].find(kStartUpLocation), std::string::npos);
  // The colours came before the failing load; nothing after it happened.
  EXPECT_EQ(w.palette().color(QPalette::Window), QApplication::palette().color(QPalette::Button));
  EXPECT_TRUE(w.styleSheet().isEmpty());
  // The rest of the start-up went on.
  EXPECT_EQ(w.windowTitle(), Q("Kelvane"));
  EXPECT_EQ(w.listView->model()->columnCount(), 1);
}

// Sends the move straight to the widget, so the place of the real mouse has no influence. A mouse
// event that a widget ignores goes on to its parent, as it would for a real move. The default
// point lies just inside the widget's top left corner.
void MoveOver(QWidget* widget, QPoint at = QPoint(3, 3)) {
  QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(widget, &move);
}

TEST(Pointer, FollowsTheMouseMoveRulesAndHoldsStillWhileBusy) {
  // Without the cursor file the pointer's state still changes to hover, and only the shape stays
  // an arrow. Both runs therefore expect the same states and differ in hoverShape alone.
  for (const bool withCursorFile : {false, true}) {
    WindowFixture f(withCursorFile);
    MainWindow& w = *f.window;
    ASSERT_EQ(w.hasHoverImage(), withCursorFile);
    const Qt::CursorShape hoverShape = withCursorFile ? Qt::BitmapCursor : Qt::ArrowCursor;

    MoveOver(w.addAllButton);
    EXPECT_EQ(w.pointer(), MainWindow::Pointer::kHover);
    EXPECT_EQ(w.cursor().shape(), hoverShape);
    if (withCursorFile) {
      EXPECT_EQ(w.cursor().hotSpot(), QPoint(10, 5));
    }

    // Option buttons and the bar change nothing; their moves reach the frame or window,
    // which must not take them for moves over the background.
    MoveOver(w.modeButtons[1]);
    MoveOver(w.progressBar);
    EXPECT_EQ(w.pointer(), MainWindow::Pointer::kHover);

    // The viewport is the part of an item view that receives the mouse, so the move goes there and
    // not to the view itself.
    MoveOver(w.listView->viewport());
    EXPECT_EQ(w.pointer(), MainWindow::Pointer::kDefault);
    MoveOver(w.browseButton);
    EXPECT_EQ(w.pointer(), MainWindow::Pointer::kHover);
    MoveOver(w.outputFolderBox);
    EXPECT_EQ(w.pointer(), MainWindow::Pointer::kDefault);
    // Moving over a button first puts the pointer back to hover. It is at its default already, so
    // without this step the next check would pass even if the background were ignored. The same is
    // done again before the move over the frame.
    MoveOver(w.addFilesButton);
    MoveOver(&w, QPoint(2, 2));  // the window's own background
    EXPECT_EQ(w.pointer(), MainWindow::Pointer::kDefault);
    MoveOver(w.addFilesButton);
    MoveOver(w.modeFrame, QPoint(510, 90));
    EXPECT_EQ(w.pointer(), MainWindow::Pointer::kDefault);

    w.SetPointer(MainWindow::Pointer::kBusy);
    EXPECT_TRUE(w.isBusy());
    EXPECT_EQ(w.cursor().shape(), Qt::WaitCursor);
    // One of each kind that changes the pointer when the window is idle: a button, the text box,
    // the list and the bare window. None of them may end the busy state or replace the wait
    // cursor.
    for (QWidget* over :
         {static_cast<QWidget*>(w.startButton), static_cast<QWidget*>(w.outputFolderBox),
          w.listView->viewport(), static_cast<QWidget*>(&w)}) {
      MoveOver(over);
      EXPECT_TRUE(w.isBusy());
      EXPECT_EQ(w.cursor().shape(), Qt::WaitCursor);
    }
  }
}

TEST(ErrorBox, IsAWarningTitledApplicationErrorWithOk) {
  QtErrorReporter reporter;
  test::WithModalBox([&] { reporter.ShowErrorBox("Something failed\r\nin X at line 5\r\rPlease"); },
                     [](QWidget* widget) {
                       auto* box = qobject_cast<QMessageBox*>(widget);
                       // A failed ASSERT leaves only this inner function. WithModalBox then still
                       // closes the box, so the test does not hang.
                       ASSERT_NE(box, nullptr);
                       EXPECT_EQ(box->windowTitle(), Q("Application Error"));
                       EXPECT_EQ(box->icon(), QMessageBox::Warning);
                       EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
                       // The pair "\r\n" becomes one line break and a lone "\r" becomes one as
                       // well, so "\r\r" gives the empty line. If the pair were not taken as a
                       // unit, the first break would come out double.
                       EXPECT_EQ(box->text(), Q("Something failed\nin X at line 5\n\nPlease"));
                     });
}

TEST(ErrorBox, ShowsAFileNameAsItIsNotAsMarkup) {
  // A crafted name would otherwise be drawn large and red, with a live link.
  const std::string name =
      "<font size=7 color=red>YOUR FILES WERE DELETED <a href=http://example.org/>click.txt";
  // One check serves all four boxes. It casts to QDialog because message boxes and input boxes
  // have that base in common.
  const auto isPlain = [&](QWidget* widget) {
    auto* box = qobject_cast<QDialog*>(widget);
    ASSERT_NE(box, nullptr);
    // Remembers that a label with the name was found. Without it, a box that did not show the name
    // at all would pass, as the loop would have nothing to check.
    bool shown = false;
    for (const QLabel* label : box->findChildren<QLabel*>()) {
      if (!label->text().contains(Q("<font"))) continue;
      shown = true;
      // A label's default format is AutoText, which draws text that looks like markup as rich
      // text, so plain text has to be set expressly.
      EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
    EXPECT_TRUE(shown);
  };
  QtErrorReporter reporter;
  QtDialogs dialogs;
  test::WithModalBox([&] { reporter.ShowErrorBox("Cannot open \"" + name + "\""); }, isPlain);
  test::WithModalBox([&] { dialogs.ShowMessage(name, "Kelvane"); }, isPlain);
  test::WithModalBox([&] { dialogs.AskYesNo(name, "Kelvane"); }, isPlain);
  test::WithModalBox([&] { dialogs.InputBox(name, "Kelvane", ""); }, isPlain);
}

TEST(QtDialogs, ShowPlainMessagesAndTheOpenFileDialogAsAsked) {
  QtDialogs dialogs;
  test::WithModalBox([&] { dialogs.ShowMessage("Too many.\r\rTry again.", "Kelvane"); },
                     [](QWidget* widget) {
                       auto* box = qobject_cast<QMessageBox*>(widget);
                       ASSERT_NE(box, nullptr);
                       EXPECT_EQ(box->windowTitle(), Q("Kelvane"));
                       EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
                       EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
                       EXPECT_EQ(box->text(), Q("Too many.\n\nTry again."));
                     });

  test::TempDir dir;
  test::WriteFile(dir / "a.txt", "");
  test::WriteFile(dir / "b", "");
  OpenFileRequest request;
  request.title = "Add File(s) - Hold Ctrl or Shift to select multiple files";
  request.filter = "All Files (*)";
  request.multiSelect = true;
#ifndef _WIN32
  // Started in the program's own folder, the dialog opens in the user's documents folder
  // (here one named by the XDG user folders, as the desktop names it).
  {
    // The folder is made up for this test, so the result does not depend on the documents folder
    // of whoever runs it. The path in the file is quoted because it contains a space.
    test::TempDir home;
    std::filesystem::create_directories(home / "config");
    test::WriteFile(home / "config" / "user-dirs.dirs",
                    "XDG_DOCUMENTS_DIR=\"" + (home / "My Documents").string() + "\"\n");
    std::filesystem::create_directories(home / "My Documents");
    const test::EnvironmentSet config("XDG_CONFIG_HOME", (home / "config").string());
    // The current folder belongs to the whole process, so it is put back after the dialog closes,
    // or later tests would run in the program's folder.
    const QString currentBefore = QDir::currentPath();
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    test::WithModalBox([&] { dialogs.GetOpenFileNames(request); },
                       [&](QWidget* widget) {
                         auto* dialog = qobject_cast<QFileDialog*>(widget);
                         ASSERT_NE(dialog, nullptr);
                         EXPECT_EQ(dialog->directory().absolutePath().toStdString(),
                                   (home / "My Documents").string());
                         test::Answer(dialog, false);
                       });
    QDir::setCurrent(currentBefore);
  }
#endif
  // The same names are entered both times, so only the way the dialog is closed decides between
  // two paths and none.
  for (const bool accept : {true, false}) {
    std::vector<std::string> chosen;
    test::WithModalBox([&] { chosen = dialogs.GetOpenFileNames(request); },
                       [&](QWidget* widget) {
                         auto* dialog = qobject_cast<QFileDialog*>(widget);
                         ASSERT_NE(dialog, nullptr);
                         EXPECT_EQ(dialog->windowTitle().toStdString(), request.title);
                         EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
                         EXPECT_EQ(dialog->nameFilters(), QStringList{Q("All Files (*)")});
                         // The names entered below carry no folder, so the dialog has to stand in
                         // the folder that holds the files.
                         dialog->setDirectory(QString::fromStdString(dir.path().string()));
                         // A shown dialog leaves its name box alone while the box has
                         // the focus, as it may by now.
                         if (QWidget* focused = dialog->focusWidget()) focused->clearFocus();
                         // With several files, the name box takes each name in quotes, separated
                         // by spaces.
                         dialog->selectFile(Q("\"a.txt\" \"b\""));
                         test::Answer(dialog, accept);
                       });
    if (accept) {
      EXPECT_EQ(chosen, (std::vector<std::string>{(dir / "a.txt").string(), (dir / "b").string()}));
    } else {
      EXPECT_TRUE(chosen.empty());
    }
  }
}

TEST(QtDialogs, AskForAnExtensionAndAFolder) {
  QtDialogs dialogs;
  for (const bool accept : {true, false}) {
    // A starting value that neither outcome gives. Cancel must really return an empty text, and a
    // call that returned nothing new would show up as "untouched".
    std::string answer = "untouched";
    test::WithModalBox(
        [&] {
          answer = dialogs.InputBox("Enter file extension to load:\r\r(* for all files)", "Kelvane",
                                    "*");
        },
        [&](QWidget* widget) {
          auto* box = qobject_cast<QInputDialog*>(widget);
          ASSERT_NE(box, nullptr);
          EXPECT_EQ(box->windowTitle(), Q("Kelvane"));
          EXPECT_EQ(box->labelText(), Q("Enter file extension to load:\n\n(* for all files)"));
          EXPECT_EQ(box->textValue(), Q("*"));
          box->setTextValue(Q("TXT"));
          test::Answer(box, accept);
        });
    // Cancel gives an empty text although the box still held "TXT" when it was closed.
    EXPECT_EQ(answer, accept ? "TXT" : "");
  }

  test::TempDir dir;
  std::filesystem::create_directories(dir / "start" / "inner");
  for (const bool accept : {true, false}) {
    std::string chosen = "untouched";
    test::WithModalBox(
        [&] { chosen = dialogs.PickFolder("Please select folder:", (dir / "start").string()); },
        [&](QWidget* widget) {
          auto* dialog = qobject_cast<QFileDialog*>(widget);
          ASSERT_NE(dialog, nullptr);
          EXPECT_EQ(dialog->windowTitle(), Q("Please select folder:"));
          EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
          EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
          // Opened at the start folder, which is selected.
          EXPECT_EQ(QDir::toNativeSeparators(dialog->directory().absolutePath()).toStdString(),
                    dir.path().string());
          ASSERT_EQ(dialog->selectedFiles().size(), 1);
          EXPECT_EQ(QDir::toNativeSeparators(dialog->selectedFiles().front()).toStdString(),
                    (dir / "start").string());
          test::Answer(dialog, accept);
        });
    EXPECT_EQ(chosen, accept ? (dir / "start").string() : "");
  }
}

TEST(WindowFixture, FailsATestThatLeavesAnErrorBoxItDidNotAssert) {
  // The fixture reports the unread box from its destructor, so it lives in a block of its own
  // inside the macro. There the failure is caught and compared; outside, it would fail this test.
  EXPECT_NONFATAL_FAILURE(
      {
        WindowFixture f;
        f.errors.ShowErrorBox("Disk full");
      },
      "an error box the test did not expect: Disk full");
  // Looked at, or let through on purpose, it passes.
  WindowFixture asserted;
  asserted.errors.ShowErrorBox("x\r\nin X at line 5");
  EXPECT_EQ(asserted.errors.Lines(), std::vector<int>{5});
  WindowFixture optedOut;
  optedOut.allowUnassertedErrorBoxes = true;
  optedOut.errors.ShowErrorBox("expected elsewhere");
}

}  // namespace
}  // namespace kelvane
