#include "gui/form1.h"

#include <cmath>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFont>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTreeView>
#include <QUrl>

#include "base/build_config.h"
#include "base/paths.h"
#include "batch/output_folder.h"
#include "engine/file_reading.h"
#include "filelist/add_files.h"
#include "filelist/drop.h"
#include "folders/add_all.h"
#include "gui/file_list_model.h"
#include "gui/pointers.h"
#include "gui/progress_bar.h"
#include "samples/samples.h"

namespace kelvane {
namespace {

constexpr int kDeleteKeyCode = 46;

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// A control's place in twips: left, top, width, height.
struct TwipRect {
  int left, top, width, height;
};

template <class Control>
Control* Make(QWidget* parent, const char* name, TwipRect place, const char* text = nullptr) {
  auto* control = new Control(parent);
  control->setObjectName(Text(name));
  control->setGeometry(Twips(place.left), Twips(place.top), Twips(place.width),
                       Twips(place.height));
  if constexpr (!std::is_same_v<Control, QTreeView> && !std::is_same_v<Control, ProgressBar>) {
    if (text != nullptr) {
      if constexpr (std::is_same_v<Control, QGroupBox>) {
        control->setTitle(Text(text));
      } else {
        control->setText(Text(text));
      }
    }
  }
  return control;
}

}  // namespace

Form1::Form1(Form1Ports ports, QWidget* parent) : QWidget(parent), ports_(std::move(ports)) {
  BuildControls();
  Form_Load();
}

Form1::~Form1() = default;

void Form1::BuildControls() {
  setObjectName(Text("Form1"));
  // A fixed client area with no maximize button and no resizing.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(Twips(8040), Twips(6915));
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  setAutoFillBackground(true);

  QFont text(Text("Arial"));
  text.setPointSizeF(9);
  text.setBold(true);
  setFont(text);
  QFont buttons = text;
  buttons.setPointSizeF(11.25);

  ListView1 = Make<QTreeView>(this, "ListView1", {120, 120, 7800, 2220});
  ListView1->setToolTip(Text(kListHoverHint));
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

  ProgressBar1 = Make<ProgressBar>(this, "ProgressBar1", {120, 6390, 7800, 405});
  ProgressBar1->SetBarText(Text("Progress Bar"));

  Frame1 = Make<QGroupBox>(this, "Frame1", {120, 4950, 7800, 810}, "Save Results To This Folder");
  Text1 = Make<QLineEdit>(Frame1, "Text1", {240, 300, 6630, 345});
  PushButton4 = Make<QPushButton>(Frame1, "PushButton4", {6960, 300, 600, 345}, "...");

  PushButton1 = Make<QPushButton>(this, "PushButton1", {120, 2430, 3840, 405}, "Add File(s)");
  PushButton3 =
      Make<QPushButton>(this, "PushButton3", {4080, 2430, 3840, 405}, "Add All File(s) In Folder");
  PushButton2 = Make<QPushButton>(this, "PushButton2", {120, 5880, 7800, 405}, "Start Removing");
  PushButton8 = Make<QPushButton>(this, "PushButton8", {120, 2940, 3840, 405}, "Clear List");
  PushButton9 =
      Make<QPushButton>(this, "PushButton9", {4080, 2940, 3840, 405}, "Load Sample/Example Files");

  Frame2 = Make<QGroupBox>(this, "Frame2", {120, 3420, 7800, 1440}, "Remove Options");
  Option1 =
      Make<QRadioButton>(Frame2, "Option1", {240, 300, 6735, 255},
                         "Replace all double line breaks with one line break (remove blank lines)");
  Option2 = Make<QRadioButton>(Frame2, "Option2", {240, 650, 5655, 255},
                               "Replace all line breaks with nothing");
  Option3 = Make<QRadioButton>(Frame2, "Option3", {240, 1000, 5655, 255},
                               "Replace all line breaks with a single space");

  for (QPushButton* button :
       {PushButton4, PushButton1, PushButton3, PushButton2, PushButton8, PushButton9}) {
    button->setFont(buttons);
    button->setAutoDefault(false);
  }

  // Tab order of the design; the bar and the frames take no focus.
  QWidget* order[] = {ListView1,   Text1,       PushButton4, PushButton1, PushButton3, PushButton2,
                      PushButton8, PushButton9, Option1,     Option2,     Option3};
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  // Mouse moves arrive without a button held only where tracking is on.
  QWidget* tracked[] = {this,        Frame1,      Frame2,      Text1,       ListView1->viewport(),
                        PushButton1, PushButton2, PushButton3, PushButton4, PushButton8,
                        PushButton9};
  for (QWidget* widget : tracked) {
    widget->setMouseTracking(true);
    widget->installEventFilter(this);
  }
  ListView1->installEventFilter(this);
  // Files and folders may be dropped on the list; entries never leave it by dragging.
  ListView1->setDragEnabled(false);
  ListView1->setAcceptDrops(true);
  ListView1->viewport()->setAcceptDrops(true);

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

void Form1::Form_Load() {
  ErrorTrap trap(*ports_.errors, kFormLoadLocation);
  trap.step(102, [&] { ApplySkin(); });
  trap.step(104, [&] {
    setWindowTitle(Text(kProductName));
    setWindowIcon(QIcon(Text(":/kelvane/kelvane.ico")));
    SetApplicationTitle();
  });
  if (trap.test(106, [&] { return PathExists(ports_.programFolder + "/HAND-M.CUR"); })) {
    trap.step(108, [&] { LoadHoverImage(); });
  }
  // About one start in a hundred shows the maker's page.
  trap.step(110, [&] {
    const int n = static_cast<int>(std::floor(ports_.shell->RandomDraw() * 100)) + 1;
    if (n == 7) ports_.shell->OpenWebAddress(build::kWebAddress);
  });
  trap.step(110, [&] {
    if (ports_.settings->Read(settings::kSnapshot).empty()) {
      TakeSampleRecord(ports_.programFolder, *ports_.settings, *ports_.yield);
    }
  });
  trap.step(126, [&] {
    if (ports_.settings->Read(settings::kSnapshot).empty()) {
      TakeSampleRecord(ports_.programFolder, *ports_.settings, *ports_.yield);
    }
  });
  trap.step(128, [&] { fileList_->AddColumn(Text("File(s)")); });
  trap.step(130, [&] { fileList_->SetColumnWidth(0, Twips(7000)); });
  // Assigning the box is a change: its handler writes the value straight back.
  trap.step(132, [&] {
    const std::string text = ports_.settings->Read(settings::kText1.key, GetDesktopFolder());
    Text1->setText(QFile::decodeName(QByteArray::fromStdString(text)));
  });
  // The first key that reads as true decides: its click handling writes the later ones False.
  trap.step(134, [&] {
    if (ParseTruth(ports_.settings->Read(settings::kOption1))) Option1->setChecked(true);
  });
  trap.step(136, [&] {
    if (ParseTruth(ports_.settings->Read(settings::kOption2))) Option2->setChecked(true);
  });
  trap.step(138, [&] {
    if (ParseTruth(ports_.settings->Read(settings::kOption3))) Option3->setChecked(true);
  });
}

std::string Form1::GetDesktopFolder() {
  const std::string desktop = ports_.shell->DesktopFolder();
  if (desktop.empty()) throw Failure("The desktop folder could not be found");
  return desktop + kSeparator;
}

void Form1::ApplySkin() {
  const std::string skinFile = ports_.programFolder + "/x/o.cjs";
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

void Form1::SetApplicationTitle() { applicationTitle_ = ApplicationTitleFor(Text(kProductName)); }

void Form1::LoadHoverImage() {
  hoverImage_ = LoadPointerFile(ports_.programFolder + "/HAND-M.CUR");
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
  kelvane::PushButton1_Click(
      *ports_.dialogs, [this](std::string path) { fileList_->AddEntry(std::move(path)); },
      applicationTitle_.toStdString(), *ports_.errors);
}

void Form1::PushButton2_Click() {
  kelvane::PushButton2_Click(batchView_, *ports_.errors, *ports_.yield);
}

int Form1::BatchView::EntryCount() { return form_.fileList_->EntryCount(); }

std::string Form1::BatchView::EntryText(int position) {
  return form_.fileList_->EntryText(position);
}

std::string Form1::BatchView::OutputFolderText() {
  return QFile::encodeName(form_.Text1->text()).toStdString();
}

bool Form1::BatchView::OptionSelected(int option) {
  QRadioButton* buttons[] = {form_.Option1, form_.Option2, form_.Option3};
  if (option < 1 || option > 3) throw Failure("No such option button");
  return buttons[option - 1]->isChecked();
}

void Form1::BatchView::SetBarValue(double value) { form_.ProgressBar1->SetBarValue(value); }

void Form1::BatchView::SetBarText(const std::string& text) {
  form_.ProgressBar1->SetBarText(
      QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void Form1::BatchView::SetBusyPointer(bool busy) {
  form_.SetPointer(busy ? Pointer::kBusy : Pointer::kDefault);
}

void Form1::BatchView::ShowMessage(const std::string& text) {
  form_.ports_.dialogs->ShowMessage(text, form_.applicationTitle_.toStdString());
}

void Form1::PushButton3_Click() {
  AddAllPorts ports{*ports_.dialogs,
                    *ports_.settings,
                    *ports_.yield,
                    *ports_.errors,
                    [this](bool busy) { SetPointer(busy ? Pointer::kBusy : Pointer::kDefault); },
                    [this](std::string path) { fileList_->AddEntry(std::move(path)); },
                    applicationTitle_.toStdString()};
  kelvane::PushButton3_Click(ports, lastFolder_);
}

void Form1::PushButton4_Click() {
  kelvane::PushButton4_Click(
      *ports_.dialogs, *ports_.settings, lastFolderDot_,
      [this](const std::string& text) {
        Text1->setText(QFile::decodeName(QByteArray::fromStdString(text)));
      },
      *ports_.errors);
}

// These handlers have no error box: a setting that cannot be saved is let go, and the
// choice still steers the run.
void Form1::Option1_Click() {
  try {
    SaveModeButtons(*ports_.settings, Option1->isChecked(), Option2->isChecked(),
                    Option3->isChecked());
  } catch (...) {
  }
}

void Form1::Option2_Click() { Option1_Click(); }

void Form1::Option3_Click() { Option1_Click(); }

void Form1::Text1_Change() {
  try {
    ports_.settings->Write(settings::kText1.key, QFile::encodeName(Text1->text()).toStdString());
  } catch (...) {
  }
}

void Form1::PushButton9_Click() {
  SamplePorts ports{*ports_.settings,
                    *ports_.dialogs,
                    *ports_.shell,
                    *ports_.yield,
                    *ports_.errors,
                    [this](const std::string& path) { return fileList_->ContainsEntry(path); },
                    [this](std::string path) { fileList_->AddEntry(std::move(path)); },
                    ports_.programFolder,
                    applicationTitle_.toStdString()};
  kelvane::PushButton9_Click(ports);
}

void Form1::ListView1_MouseDown() { dragFlag_ = true; }

void Form1::ListView1_ItemClick() {
  // The drag pointer is read afresh on every click; without it the list keeps the arrow.
  const std::optional<QCursor> image = LoadPointerFile(ports_.programFolder + "/drag.ico");
  ListView1->viewport()->setCursor(image ? *image : QCursor(Qt::ArrowCursor));
  ListView1->setDragEnabled(false);
  const std::optional<int> selected = fileList_->SelectedEntry();
  draggedEntry_ = selected ? QPersistentModelIndex(fileList_->model().index(*selected - 1, 0))
                           : QPersistentModelIndex();
}

void Form1::ListView1_MouseMove(QPoint point) {
  MouseMoveOver(ListView1);
  if (!dragFlag_) return;
  const std::optional<int> under = fileList_->EntryAtPoint(point);
  if (!under || !draggedEntry_.isValid()) return;
  const int dragged = draggedEntry_.row() + 1;
  const int h = *under;
  if (fileList_->EntryText(dragged) == fileList_->EntryText(h)) return;
  const std::string kept = fileList_->EntryText(dragged);
  fileList_->SetEntryText(dragged, fileList_->EntryText(h));
  fileList_->SetEntryText(h, kept);
  fileList_->SelectEntry(h);
  draggedEntry_ = QPersistentModelIndex(fileList_->model().index(h - 1, 0));
  // Rows of the whole screen, wherever the window stands.
  const int row = QCursor::pos().y();
  if (row < kScrollUpAboveRow && h - 1 >= 1) {
    fileList_->EnsureEntryVisible(h - 1);
  } else if (row >= kScrollDownFromRow && h + 1 <= fileList_->EntryCount()) {
    fileList_->EnsureEntryVisible(h + 1);
  }
}

void Form1::ListView1_MouseUp() {
  dragFlag_ = false;
  ListView1->viewport()->setCursor(Qt::ArrowCursor);
}

void Form1::ListView1_OLEDragDrop(const std::vector<std::string>& paths) {
  DropPaths(
      paths, [this](std::string path) { fileList_->AddEntry(std::move(path)); }, *ports_.errors,
      *ports_.yield);
}

void Form1::PushButton8_Click() {
  ErrorTrap trap(*ports_.errors, kPushButton8Location);
  if (trap.test(100, [&] { return !isBusy(); })) {
    trap.step(100, [&] { fileList_->ClearEntries(); });
  }
}

namespace {

// Only a list of local files may be dropped on the list.
std::optional<std::vector<std::string>> LocalFiles(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return std::nullopt;
  std::vector<std::string> paths;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) return std::nullopt;
    paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
  }
  if (paths.empty()) return std::nullopt;
  return paths;
}

}  // namespace

bool Form1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ListView1->viewport()) {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (LocalFiles(drag->mimeData())) {
          drag->acceptProposedAction();
        } else {
          drag->setDropAction(Qt::IgnoreAction);
          drag->ignore();
        }
        return true;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (const auto paths = LocalFiles(drop->mimeData())) {
          drop->acceptProposedAction();
          ListView1_OLEDragDrop(*paths);
        }
        return true;
      }
      case QEvent::MouseButtonPress:
        ListView1_MouseDown();
        return false;  // the list selects the entry, then reports the click
      case QEvent::MouseButtonRelease:
        ListView1_MouseUp();
        return false;
      case QEvent::MouseMove: {
        const auto* move = static_cast<QMouseEvent*>(event);
        ListView1_MouseMove(ListView1->viewport()->mapTo(ListView1, move->position().toPoint()));
        // While dragging an entry the list must not drag a selection of its own.
        return dragFlag_ && move->buttons() != Qt::NoButton;
      }
      case QEvent::MouseButtonDblClick:
        ListView1_DblClick();
        return false;
      default:
        break;
    }
  }
  if (event->type() == QEvent::MouseMove) {
    auto* widget = static_cast<QWidget*>(watched);
    const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
    if (widget == this || widget == Frame1 || widget == Frame2) {
      // A move that a child passed on to its container is not over the background.
      if (widget->childAt(at) == nullptr) MouseMoveOver(widget);
    } else {
      MouseMoveOver(widget);
    }
  } else if (event->type() == QEvent::KeyPress && watched == ListView1) {
    const auto* key = static_cast<QKeyEvent*>(event);
    ListView1_KeyDown(key->key() == Qt::Key_Delete ? kDeleteKeyCode : key->key(),
                      static_cast<int>(key->modifiers()));
  }
  return QWidget::eventFilter(watched, event);
}

// Closing the window ends the process at once, also in the middle of a run or a scan. That
// can only happen inside a yield, between two files, so no output is half-written, and
// every setting was saved when it changed.
void Form1::closeEvent(QCloseEvent* event) {
  if (ports_.endProcess) {
    ports_.endProcess();
    return;
  }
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

}  // namespace kelvane
