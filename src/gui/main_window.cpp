#include "gui/main_window.h"

#include <cmath>
#include <type_traits>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFont>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTreeView>

#include "base/build_config.h"
#include "base/paths.h"
#include "batch/output_folder.h"
#include "batch/start_removing.h"
#include "engine/file_reading.h"
#include "filelist/add_files.h"
#include "filelist/drop.h"
#include "folders/add_all.h"
#include "gui/list_view_events.h"
#include "gui/main_window_layout.h"
#include "gui/pointers.h"
#include "gui/progress_bar.h"
#include "gui/text.h"
#include "samples/samples.h"

namespace kelvane {
namespace {

constexpr int kDeleteKeyCode = 46;

// What a screen reader says of each control: a name, and what the control is for. Neither
// is shown; the captions stay the design's.
struct SpokenControl {
  std::string_view control, name, description;
};
constexpr SpokenControl kSpokenControls[] = {
    {"ListView1", "Files to process",
     "The files to rewrite, in the order they are rewritten. Drag an entry to move it; "
     "Delete removes the selected entry from the list."},
    {"ProgressBar1", "Progress", "How far the run has come, and the file being rewritten."},
    {"Frame1", "Save Results To This Folder", "Where the rewritten files are saved."},
    {"Text1", "Output folder", "The folder the rewritten files are saved in."},
    {"PushButton4", "Browse for the output folder",
     "Opens a folder picker to choose the output folder."},
    {"PushButton1", "Add File(s)", "Opens a file dialog to add files to the list."},
    {"PushButton3", "Add All File(s) In Folder",
     "Adds every file with one extension in a folder and its subfolders to the list."},
    {"PushButton2", "Start Removing",
     "Rewrites every listed file by the chosen option into the output folder."},
    {"PushButton8", "Clear List", "Removes every entry from the list. The files stay."},
    {"PushButton9", "Load Sample/Example Files", "Adds the sample files to the list."},
    {"Frame2", "Remove Options", "How the line breaks are removed."},
    {kModeButtons[0].button, Describe(kModeButtons[0].mode).caption, "Remove option 1 of 3."},
    {kModeButtons[1].button, Describe(kModeButtons[1].mode).caption, "Remove option 2 of 3."},
    {kModeButtons[2].button, Describe(kModeButtons[2].mode).caption, "Remove option 3 of 3."},
};
static_assert(std::size(kSpokenControls) == std::size(kMainWindowControls),
              "every control of the design has its spoken name");

// A control of the design, placed and captioned as the design table says.
template <class Control>
Control* Make(QWidget* container, std::string_view name) {
  const ControlPlace& design = PlaceOf(name);
  auto* control = new Control(container);
  control->setObjectName(QStringFromUtf8(design.name));
  control->setGeometry(Twips(design.place.left), Twips(design.place.top), Twips(design.place.width),
                       Twips(design.place.height));
  if constexpr (std::is_same_v<Control, QGroupBox>) {
    control->setTitle(QStringFromUtf8(design.caption));
  } else if constexpr (std::is_base_of_v<QAbstractButton, Control>) {
    control->setText(QStringFromUtf8(design.caption));
  }
  return control;
}

}  // namespace

bool OpensMakersPage(double draw, std::string_view address) {
  const int n = static_cast<int>(std::floor(draw * 100)) + 1;
  return n == 7 && !address.empty();
}

MainWindow::MainWindow(const MainWindowPorts& ports, QWidget* parent)
    : QWidget(parent), ports_(ports) {
  BuildControls();
  StartUp();
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildControls() {
  setObjectName(QStringLiteral("Form1"));
  // A fixed client area with no maximize button and no resizing.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(Twips(kMainWindowClientWidth), Twips(kMainWindowClientHeight));
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  setAutoFillBackground(true);

  // Arial where the system has it; else its metric twin, which Linux offers in its place
  // and Wine does not.
  QFont text;
  text.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
  text.setPointSizeF(9);
  text.setBold(true);
  setFont(text);
  QFont buttons = text;
  buttons.setPointSizeF(11.25);

  listView = Make<QTreeView>(this, "ListView1");
  listView->setToolTip(QStringFromUtf8(kListHoverHint));
  listView->setRootIsDecorated(false);
  listView->setItemsExpandable(false);
  listView->setUniformRowHeights(true);
  listView->setSelectionMode(QAbstractItemView::SingleSelection);
  listView->setSelectionBehavior(QAbstractItemView::SelectRows);
  listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  listView->setAllColumnsShowFocus(true);
  listView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The column can be widened past the list; the list then scrolls sideways.
  listView->header()->setStretchLastSection(false);
  listView->header()->setSectionResizeMode(QHeaderView::Interactive);
  listView->header()->setSectionsMovable(false);
  fileList_ = std::make_unique<FileList>(listView);
  reordering_ = std::make_unique<ListReordering>(*fileList_);

  progressBar = Make<ProgressBar>(this, "ProgressBar1");
  progressBar->SetBarText(QStringFromUtf8(PlaceOf("ProgressBar1").caption));
  outputFolderFrame = Make<QGroupBox>(this, "Frame1");
  outputFolderBox = Make<QLineEdit>(outputFolderFrame, "Text1");
  browseButton = Make<QPushButton>(outputFolderFrame, "PushButton4");
  addFilesButton = Make<QPushButton>(this, "PushButton1");
  addAllButton = Make<QPushButton>(this, "PushButton3");
  startButton = Make<QPushButton>(this, "PushButton2");
  clearListButton = Make<QPushButton>(this, "PushButton8");
  samplesButton = Make<QPushButton>(this, "PushButton9");
  modeFrame = Make<QGroupBox>(this, "Frame2");
  for (std::size_t i = 0; i < std::size(kModeButtons); ++i) {
    modeButtons[i] = Make<QRadioButton>(modeFrame, kModeButtons[i].button);
  }

  // Each control has its font of the design; Windows' own platform gives some kinds (the box,
  // the list, its header) a font of the system's otherwise.
  for (const ControlPlace& design : kMainWindowControls) {
    QWidget* control = findChild<QWidget*>(QStringFromUtf8(design.name));
    control->setFont(qobject_cast<QPushButton*>(control) != nullptr ? buttons : text);
  }
  listView->header()->setFont(text);
  for (QPushButton* button :
       {browseButton, addFilesButton, addAllButton, startButton, clearListButton, samplesButton}) {
    button->setAutoDefault(false);
  }

  for (const SpokenControl& spoken : kSpokenControls) {
    QWidget* control = findChild<QWidget*>(QStringFromUtf8(spoken.control));
    control->setAccessibleName(QStringFromUtf8(spoken.name));
    control->setAccessibleDescription(QStringFromUtf8(spoken.description));
  }

  // Tab order of the design; the bar and the frames take no focus.
  std::vector<QWidget*> order = {listView,     outputFolderBox, browseButton,    addFilesButton,
                                 addAllButton, startButton,     clearListButton, samplesButton};
  order.insert(order.end(), modeButtons.begin(), modeButtons.end());
  for (std::size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);

  // Mouse moves arrive without a button held only where tracking is on. The list's own
  // events go to its handlers.
  QWidget* tracked[] = {
      this,        outputFolderFrame, modeFrame,    outputFolderBox, addFilesButton,
      startButton, addAllButton,      browseButton, clearListButton, samplesButton};
  for (QWidget* widget : tracked) {
    widget->setMouseTracking(true);
    widget->installEventFilter(this);
  }
  listView->viewport()->setMouseTracking(true);
  listEvents_ = std::make_unique<ListViewEvents>(*this);

  connect(addFilesButton, &QPushButton::clicked, this, &MainWindow::AddFiles);
  connect(startButton, &QPushButton::clicked, this, &MainWindow::StartRemoving);
  connect(addAllButton, &QPushButton::clicked, this, &MainWindow::AddAllInFolder);
  connect(browseButton, &QPushButton::clicked, this, &MainWindow::BrowseOutputFolder);
  connect(clearListButton, &QPushButton::clicked, this, &MainWindow::ClearList);
  connect(samplesButton, &QPushButton::clicked, this, &MainWindow::LoadSamples);
  connect(listView, &QTreeView::pressed, this, [this] { ListItemClicked(); });
  // A button's click handling runs whenever it becomes selected, by a click or in code.
  for (std::size_t i = 0; i < std::size(kModeButtons); ++i) {
    connect(modeButtons[i], &QRadioButton::toggled, this,
            [this, mode = kModeButtons[i].mode](bool on) {
              if (on) ModeChosen(mode);
            });
  }
  connect(outputFolderBox, &QLineEdit::textChanged, this, &MainWindow::OutputFolderBoxChanged);
}

// The start-up sequence, steps 102 to 138 for the error box.
void MainWindow::StartUp() {
  ErrorTrap trap(ports_.errors, kStartUpLocation);
  const std::string programFolder = ports_.shell.ProgramFolder();
  trap.step(102, [&] { ApplySkin(); });
  trap.step(104, [&] {
    setWindowTitle(QStringFromUtf8(kProductName));
    setWindowIcon(QIcon(QStringLiteral(":/kelvane/kelvane.ico")));
    SetApplicationTitle();
  });
  if (trap.test(106, [&] { return PathExists(programFolder + kSeparator + "HAND-M.CUR"); })) {
    trap.step(108, [&] { LoadHoverImage(); });
  }
  trap.step(110, [&] {
    if (OpensMakersPage(ports_.shell.RandomDraw(), build::kWebAddress)) {
      ports_.shell.OpenWebAddress(build::kWebAddress);
    }
  });
  const SampleRecordPorts record{ports_.settings, ports_.shell, ports_.yield, ports_.fileSystem};
  trap.step(110, [&] {
    if (ports_.settings.Read(settings::kSnapshot).empty()) TakeSampleRecord(record);
  });
  // A second attempt, numbered apart: when the first could not store a record (no samples,
  // or it failed), it is tried once more before the window opens.
  trap.step(126, [&] {
    if (ports_.settings.Read(settings::kSnapshot).empty()) TakeSampleRecord(record);
  });
  trap.step(128, [&] { fileList_->AddColumn(QStringLiteral("File(s)")); });
  trap.step(130, [&] { fileList_->SetColumnWidth(0, Twips(7000)); });
  // Assigning the box is a change: its handler writes the value straight back.
  trap.step(132, [&] {
    const std::string text = ports_.settings.Read(settings::kOutputFolder.key, GetDesktopFolder());
    outputFolderBox->setText(QStringFromPath(text));
  });
  // The first key that reads as true decides: its click handling writes the later ones False.
  for (std::size_t i = 0; i < std::size(kModeButtons); ++i) {
    trap.step(kModeButtons[i].restoreStep, [&] {
      if (ParseTruth(ports_.settings.Read(ModeSetting(kModeButtons[i]))))
        modeButtons[i]->setChecked(true);
    });
  }
}

std::string MainWindow::GetDesktopFolder() {
  const std::string desktop = ports_.shell.DesktopFolder();
  if (desktop.empty()) throw Failure("The desktop folder could not be found");
  return desktop + kSeparator;
}

void MainWindow::ApplySkin() {
  const std::string skinFile =
      ports_.shell.ProgramFolder() + kSeparator + "x" + kSeparator + "o.cjs";
  if (!PathExists(skinFile)) return;
  const QColor buttonFace = QApplication::palette().color(QPalette::Button);
  QPalette face = palette();
  face.setColor(QPalette::Window, buttonFace);
  setPalette(face);
  // By kind, as the skin colours every such control of a window.
  for (QWidget* control : findChildren<QWidget*>()) {
    if (qobject_cast<QRadioButton*>(control) || qobject_cast<QCheckBox*>(control) ||
        qobject_cast<QGroupBox*>(control) || qobject_cast<QLabel*>(control)) {
      QPalette colours = control->palette();
      colours.setColor(QPalette::Window, buttonFace);
      control->setPalette(colours);
      control->setAutoFillBackground(true);
    }
  }
  skin_.LoadSkinFromFile(skinFile, QString());
  skin_.setApplyOptions(skin_.applyOptions() | SkinFramework::kApplyToControls);
  skin_.setSkinDialogs(true);
  skin_.setSkinToolTips(true);
  skin_.ApplyWindow(this);
}

void MainWindow::SetApplicationTitle() {
  applicationTitle_ = ApplicationTitleFor(QStringFromUtf8(kProductName));
}

void MainWindow::LoadHoverImage() {
  hoverImage_ = LoadPointerFile(ports_.shell.ProgramFolder() + kSeparator + "HAND-M.CUR");
}

void MainWindow::SetPointer(Pointer pointer) {
  // The run sets the busy pointer twice per entry; the platform need hear of it once.
  if (pointer == pointer_ && pointer != Pointer::kHover) return;
  pointer_ = pointer;
  switch (pointer) {
    case Pointer::kDefault:
      unsetCursor();
      break;
    case Pointer::kBusy:
      setCursor(Qt::WaitCursor);
      break;
    case Pointer::kHover:
      if (hoverImage_) {
        setCursor(*hoverImage_);
      } else {
        unsetCursor();
      }
      break;
  }
}

void MainWindow::MouseMoveOver(QWidget* control) {
  if (isBusy()) return;
  for (QPushButton* button :
       {addFilesButton, startButton, addAllButton, browseButton, clearListButton, samplesButton}) {
    if (control == button) {
      SetPointer(Pointer::kHover);
      return;
    }
  }
  if (control == this || control == outputFolderBox || control == outputFolderFrame ||
      control == modeFrame || control == listView) {
    SetPointer(Pointer::kDefault);
  }
}

void MainWindow::RemoveSelectedEntry() {
  if (isBusy()) return;
  if (fileList_->EntryCount() == 0) return;
  if (const std::optional<int> selected = fileList_->SelectedEntry()) {
    fileList_->RemoveEntry(*selected);
  }
}

void MainWindow::ListDoubleClicked() { RemoveSelectedEntry(); }

void MainWindow::ListKeyPressed(int keyCode, int shift) {
  (void)shift;  // Shift+Delete removes as well
  if (keyCode == kDeleteKeyCode) RemoveSelectedEntry();
}

void MainWindow::AddFiles() {
  kelvane::AddFiles({ports_.dialogs, window_, window_, ports_.errors});
}

void MainWindow::StartRemoving() {
  kelvane::StartRemoving(
      {window_, window_, window_, ports_.errors, ports_.yield, ports_.fileSystem});
}

void MainWindow::AddAllInFolder() {
  kelvane::AddAllInFolder({ports_.dialogs, ports_.settings, window_, window_, ports_.errors,
                           ports_.yield, ports_.fileSystem, lastFolder_});
}

void MainWindow::BrowseOutputFolder() {
  kelvane::BrowseOutputFolder(
      {ports_.dialogs, ports_.settings, window_, ports_.errors, lastFolderDot_});
}

// These handlers have no error box: a setting that cannot be saved is let go, and the
// choice still steers the run.
void MainWindow::ModeChosen(RemovalMode mode) {
  try {
    SaveModeButtons(ports_.settings, mode);
  } catch (...) {
  }
}

void MainWindow::OutputFolderBoxChanged() {
  try {
    ports_.settings.Write(settings::kOutputFolder.key, PathFromQString(outputFolderBox->text()));
  } catch (...) {
  }
}

// One numbered step, 100: the busy test and the clearing.
void MainWindow::ClearList() {
  ErrorTrap trap(ports_.errors, kClearListLocation);
  if (trap.test(100, [&] { return !isBusy(); })) {
    trap.step(100, [&] { fileList_->ClearEntries(); });
  }
}

void MainWindow::LoadSamples() {
  kelvane::LoadSamples({ports_.settings, ports_.dialogs, ports_.shell, window_, window_,
                        ports_.errors, ports_.yield});
}

void MainWindow::ListMousePressed() { reordering_->Press(); }

void MainWindow::ListItemClicked() {
  reordering_->EntryClicked(ports_.shell.ProgramFolder() + kSeparator + "drag.ico");
}

void MainWindow::ListMouseMoved(QPoint point) {
  MouseMoveOver(listView);
  // Rows of the whole screen, wherever the window stands.
  reordering_->Move(point, QCursor::pos().y());
}

void MainWindow::ListMouseReleased() { reordering_->Release(); }

void MainWindow::DropOnList(const std::vector<std::string>& paths) {
  DropPaths(paths, {window_, ports_.errors, ports_.yield, ports_.fileSystem});
}

// Moves over the buttons, the box, the frames and the background; the list's own events go
// to ListViewEvents.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    // Enter presses the focused button, as on Windows (the buttons here are no dialog's
    // defaults, so Qt's buttons would take only Space). A held key presses once: a run is
    // not started again by the key's repeats.
    const auto* key = static_cast<QKeyEvent*>(event);
    auto* button = qobject_cast<QPushButton*>(watched);
    if (button != nullptr && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      if (!key->isAutoRepeat() && button->isEnabled()) button->click();
      return true;
    }
  }
  if (event->type() == QEvent::MouseMove) {
    auto* widget = static_cast<QWidget*>(watched);
    const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
    if (widget == this || widget == outputFolderFrame || widget == modeFrame) {
      // A move that a child passed on to its container is not over the background.
      if (widget->childAt(at) == nullptr) MouseMoveOver(widget);
    } else {
      MouseMoveOver(widget);
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Closing the window ends the process at once, also in the middle of a run or a scan. That
// can only happen inside a yield, between two files, so no output is half-written, and
// every setting was saved when it changed.
void MainWindow::closeEvent(QCloseEvent* event) {
  ports_.shell.EndProcess();
  QWidget::closeEvent(event);
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (centred_) return;
  centred_ = true;
  if (const QScreen* screen = this->screen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

// ---- The window and its list as the core sees them ----

void MainWindow::Ports::AddEntry(std::string text) { form_.fileList_->AddEntry(std::move(text)); }

bool MainWindow::Ports::ContainsEntry(std::string_view text) {
  return form_.fileList_->ContainsEntry(text);
}

int MainWindow::Ports::EntryCount() { return form_.fileList_->EntryCount(); }

std::string MainWindow::Ports::EntryText(int position) {
  return form_.fileList_->EntryText(position);
}

void MainWindow::Ports::SetBusyPointer(bool busy) {
  form_.SetPointer(busy ? Pointer::kBusy : Pointer::kDefault);
}

std::string MainWindow::Ports::ApplicationTitle() {
  return Utf8FromQString(form_.applicationTitle_);
}

void MainWindow::Ports::ShowMessage(const std::string& text) {
  form_.ports_.dialogs.ShowMessage(text, ApplicationTitle());
}

std::string MainWindow::Ports::OutputFolderText() {
  return PathFromQString(form_.outputFolderBox->text());
}

void MainWindow::Ports::SetOutputFolderText(const std::string& text) {
  form_.outputFolderBox->setText(QStringFromPath(text));
}

bool MainWindow::Ports::ModeSelected(RemovalMode mode) {
  for (std::size_t i = 0; i < std::size(kModeButtons); ++i) {
    if (kModeButtons[i].mode == mode) return form_.modeButtons[i]->isChecked();
  }
  throw Failure("No such mode button");
}

void MainWindow::Ports::RunRefused(RunRefusal why) { ShowMessage(std::string(RefusalText(why))); }

void MainWindow::Ports::Busy(bool busy) { SetBusyPointer(busy); }

void MainWindow::Ports::Progress(double percent) { form_.progressBar->SetBarValue(percent); }

void MainWindow::Ports::EntryStarted(int, const std::string& path) {
  form_.progressBar->SetBarText(QStringFromUtf8("Processing: " + FileNameOf(path)));
}

void MainWindow::Ports::EntryFailed(int, const StepFailure& failure) {
  form_.ports_.errors.Report(failure);
}

void MainWindow::Ports::RunIdle() {
  form_.progressBar->SetBarText(QStringFromUtf8(PlaceOf("ProgressBar1").caption));
}

void MainWindow::Ports::RunFinished() { ShowMessage(std::string(kDone)); }

}  // namespace kelvane
