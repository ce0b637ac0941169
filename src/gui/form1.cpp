#include "gui/form1.h"

#include <cmath>
#include <type_traits>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFont>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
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
#include "gui/form1_layout.h"
#include "gui/list_view_events.h"
#include "gui/pointers.h"
#include "gui/progress_bar.h"
#include "gui/text.h"
#include "samples/samples.h"

namespace kelvane {
namespace {

constexpr int kDeleteKeyCode = 46;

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

Form1::Form1(const Form1Ports& ports, QWidget* parent) : QWidget(parent), ports_(ports) {
  BuildControls();
  Form_Load();
}

Form1::~Form1() = default;

void Form1::BuildControls() {
  setObjectName(QStringLiteral("Form1"));
  // A fixed client area with no maximize button and no resizing.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(Twips(kForm1ClientWidth), Twips(kForm1ClientHeight));
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  setAutoFillBackground(true);

  QFont text(QStringLiteral("Arial"));
  text.setPointSizeF(9);
  text.setBold(true);
  setFont(text);
  QFont buttons = text;
  buttons.setPointSizeF(11.25);

  ListView1 = Make<QTreeView>(this, "ListView1");
  ListView1->setToolTip(QStringFromUtf8(kListHoverHint));
  ListView1->setRootIsDecorated(false);
  ListView1->setItemsExpandable(false);
  ListView1->setUniformRowHeights(true);
  ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
  ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListView1->setAllColumnsShowFocus(true);
  ListView1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The column can be widened past the list; the list then scrolls sideways.
  ListView1->header()->setStretchLastSection(false);
  ListView1->header()->setSectionResizeMode(QHeaderView::Interactive);
  ListView1->header()->setSectionsMovable(false);
  fileList_ = std::make_unique<FileList>(ListView1);
  reordering_ = std::make_unique<ListReordering>(*fileList_);

  ProgressBar1 = Make<ProgressBar>(this, "ProgressBar1");
  ProgressBar1->SetBarText(QStringFromUtf8(PlaceOf("ProgressBar1").caption));
  Frame1 = Make<QGroupBox>(this, "Frame1");
  Text1 = Make<QLineEdit>(Frame1, "Text1");
  PushButton4 = Make<QPushButton>(Frame1, "PushButton4");
  PushButton1 = Make<QPushButton>(this, "PushButton1");
  PushButton3 = Make<QPushButton>(this, "PushButton3");
  PushButton2 = Make<QPushButton>(this, "PushButton2");
  PushButton8 = Make<QPushButton>(this, "PushButton8");
  PushButton9 = Make<QPushButton>(this, "PushButton9");
  Frame2 = Make<QGroupBox>(this, "Frame2");
  Option1 = Make<QRadioButton>(Frame2, "Option1");
  Option2 = Make<QRadioButton>(Frame2, "Option2");
  Option3 = Make<QRadioButton>(Frame2, "Option3");

  for (QPushButton* button :
       {PushButton4, PushButton1, PushButton3, PushButton2, PushButton8, PushButton9}) {
    button->setFont(buttons);
    button->setAutoDefault(false);
  }

  // Tab order of the design; the bar and the frames take no focus.
  QWidget* order[] = {ListView1,   Text1,       PushButton4, PushButton1, PushButton3, PushButton2,
                      PushButton8, PushButton9, Option1,     Option2,     Option3};
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  // Mouse moves arrive without a button held only where tracking is on. The list's own
  // events go to its handlers.
  QWidget* tracked[] = {this,        Frame1,      Frame2,      Text1,       PushButton1,
                        PushButton2, PushButton3, PushButton4, PushButton8, PushButton9};
  for (QWidget* widget : tracked) {
    widget->setMouseTracking(true);
    widget->installEventFilter(this);
  }
  ListView1->viewport()->setMouseTracking(true);
  listEvents_ = std::make_unique<ListViewEvents>(*this);

  connect(PushButton1, &QPushButton::clicked, this, &Form1::PushButton1_Click);
  connect(PushButton2, &QPushButton::clicked, this, &Form1::PushButton2_Click);
  connect(PushButton3, &QPushButton::clicked, this, &Form1::PushButton3_Click);
  connect(PushButton4, &QPushButton::clicked, this, &Form1::PushButton4_Click);
  connect(PushButton8, &QPushButton::clicked, this, &Form1::PushButton8_Click);
  connect(PushButton9, &QPushButton::clicked, this, &Form1::PushButton9_Click);
  connect(ListView1, &QTreeView::pressed, this, [this] { ListView1_ItemClick(); });
  // A button's click handling runs whenever it becomes selected, by a click or in code.
  connect(Option1, &QRadioButton::toggled, this, [this](bool on) {
    if (on) Option1_Click();
  });
  connect(Option2, &QRadioButton::toggled, this, [this](bool on) {
    if (on) Option2_Click();
  });
  connect(Option3, &QRadioButton::toggled, this, [this](bool on) {
    if (on) Option3_Click();
  });
  connect(Text1, &QLineEdit::textChanged, this, &Form1::Text1_Change);
}

// The start-up sequence, steps 102 to 138 for the error box.
void Form1::Form_Load() {
  ErrorTrap trap(ports_.errors, kFormLoadLocation);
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
    const std::string text = ports_.settings.Read(settings::kText1.key, GetDesktopFolder());
    Text1->setText(QStringFromPath(text));
  });
  // The first key that reads as true decides: its click handling writes the later ones False.
  trap.step(134, [&] {
    if (ParseTruth(ports_.settings.Read(settings::kOption1))) Option1->setChecked(true);
  });
  trap.step(136, [&] {
    if (ParseTruth(ports_.settings.Read(settings::kOption2))) Option2->setChecked(true);
  });
  trap.step(138, [&] {
    if (ParseTruth(ports_.settings.Read(settings::kOption3))) Option3->setChecked(true);
  });
}

std::string Form1::GetDesktopFolder() {
  const std::string desktop = ports_.shell.DesktopFolder();
  if (desktop.empty()) throw Failure("The desktop folder could not be found");
  return desktop + kSeparator;
}

void Form1::ApplySkin() {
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

void Form1::SetApplicationTitle() {
  applicationTitle_ = ApplicationTitleFor(QStringFromUtf8(kProductName));
}

void Form1::LoadHoverImage() {
  hoverImage_ = LoadPointerFile(ports_.shell.ProgramFolder() + kSeparator + "HAND-M.CUR");
}

void Form1::SetPointer(Pointer pointer) {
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

void Form1::MouseMoveOver(QWidget* control) {
  if (isBusy()) return;
  for (QPushButton* button :
       {PushButton1, PushButton2, PushButton3, PushButton4, PushButton8, PushButton9}) {
    if (control == button) {
      SetPointer(Pointer::kHover);
      return;
    }
  }
  if (control == this || control == Text1 || control == Frame1 || control == Frame2 ||
      control == ListView1) {
    SetPointer(Pointer::kDefault);
  }
}

void Form1::RemoveSelectedEntry() {
  if (isBusy()) return;
  if (fileList_->EntryCount() == 0) return;
  if (const std::optional<int> selected = fileList_->SelectedEntry()) {
    fileList_->RemoveEntry(*selected);
  }
}

void Form1::ListView1_DblClick() { RemoveSelectedEntry(); }

void Form1::ListView1_KeyDown(int keyCode, int shift) {
  (void)shift;  // Shift+Delete removes as well
  if (keyCode == kDeleteKeyCode) RemoveSelectedEntry();
}

void Form1::PushButton1_Click() {
  kelvane::PushButton1_Click({ports_.dialogs, window_, window_, ports_.errors});
}

void Form1::PushButton2_Click() {
  kelvane::PushButton2_Click({window_, window_, ports_.errors, ports_.yield, ports_.fileSystem});
}

void Form1::PushButton3_Click() {
  kelvane::PushButton3_Click({ports_.dialogs, ports_.settings, window_, window_, ports_.errors,
                              ports_.yield, ports_.fileSystem, lastFolder_});
}

void Form1::PushButton4_Click() {
  kelvane::PushButton4_Click(
      {ports_.dialogs, ports_.settings, window_, ports_.errors, lastFolderDot_});
}

// These handlers have no error box: a setting that cannot be saved is let go, and the
// choice still steers the run.
void Form1::Option1_Click() {
  try {
    SaveModeButtons(ports_.settings, Option1->isChecked(), Option2->isChecked(),
                    Option3->isChecked());
  } catch (...) {
  }
}

void Form1::Option2_Click() { Option1_Click(); }

void Form1::Option3_Click() { Option1_Click(); }

void Form1::Text1_Change() {
  try {
    ports_.settings.Write(settings::kText1.key, PathFromQString(Text1->text()));
  } catch (...) {
  }
}

// One numbered step, 100: the busy test and the clearing.
void Form1::PushButton8_Click() {
  ErrorTrap trap(ports_.errors, kPushButton8Location);
  if (trap.test(100, [&] { return !isBusy(); })) {
    trap.step(100, [&] { fileList_->ClearEntries(); });
  }
}

void Form1::PushButton9_Click() {
  kelvane::PushButton9_Click({ports_.settings, ports_.dialogs, ports_.shell, window_, window_,
                              ports_.errors, ports_.yield});
}

void Form1::ListView1_MouseDown() { reordering_->Press(); }

void Form1::ListView1_ItemClick() {
  reordering_->EntryClicked(ports_.shell.ProgramFolder() + kSeparator + "drag.ico");
}

void Form1::ListView1_MouseMove(QPoint point) {
  MouseMoveOver(ListView1);
  // Rows of the whole screen, wherever the window stands.
  reordering_->Move(point, QCursor::pos().y());
}

void Form1::ListView1_MouseUp() { reordering_->Release(); }

void Form1::ListView1_OLEDragDrop(const std::vector<std::string>& paths) {
  DropPaths(paths, {window_, ports_.errors, ports_.yield, ports_.fileSystem});
}

// Moves over the buttons, the box, the frames and the background; the list's own events go
// to ListViewEvents.
bool Form1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseMove) {
    auto* widget = static_cast<QWidget*>(watched);
    const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
    if (widget == this || widget == Frame1 || widget == Frame2) {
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
void Form1::closeEvent(QCloseEvent* event) {
  ports_.shell.EndProcess();
  QWidget::closeEvent(event);
}

void Form1::showEvent(QShowEvent* event) {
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

void Form1::Ports::AddEntry(std::string text) { form_.fileList_->AddEntry(std::move(text)); }

bool Form1::Ports::ContainsEntry(std::string_view text) {
  return form_.fileList_->ContainsEntry(text);
}

int Form1::Ports::EntryCount() { return form_.fileList_->EntryCount(); }

std::string Form1::Ports::EntryText(int position) { return form_.fileList_->EntryText(position); }

void Form1::Ports::SetBusyPointer(bool busy) {
  form_.SetPointer(busy ? Pointer::kBusy : Pointer::kDefault);
}

std::string Form1::Ports::ApplicationTitle() { return Utf8FromQString(form_.applicationTitle_); }

void Form1::Ports::ShowMessage(const std::string& text) {
  form_.ports_.dialogs.ShowMessage(text, ApplicationTitle());
}

std::string Form1::Ports::OutputFolderText() { return PathFromQString(form_.Text1->text()); }

void Form1::Ports::SetOutputFolderText(const std::string& text) {
  form_.Text1->setText(QStringFromPath(text));
}

bool Form1::Ports::OptionSelected(int option) {
  QRadioButton* buttons[] = {form_.Option1, form_.Option2, form_.Option3};
  if (option < 1 || option > 3) throw Failure("No such option button");
  return buttons[option - 1]->isChecked();
}

void Form1::Ports::SetBarValue(double value) { form_.ProgressBar1->SetBarValue(value); }

void Form1::Ports::SetBarText(const std::string& text) {
  form_.ProgressBar1->SetBarText(QStringFromUtf8(text));
}

}  // namespace kelvane
