#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QCursor>
#include <QPersistentModelIndex>
#include <QString>
#include <QWidget>

#include "base/dialog_port.h"
#include "base/error_trap.h"
#include "base/settings.h"
#include "base/shell_port.h"
#include "base/yield_port.h"
#include "batch/start_removing.h"
#include "gui/file_list.h"
#include "gui/skin.h"

class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeView;

namespace kelvane {

class ProgressBar;

// Everything the window needs from outside; tests pass their own.
struct Form1Ports {
  ErrorReporter* errors = nullptr;
  YieldPort* yield = nullptr;
  DialogPort* dialogs = nullptr;
  SettingsStore* settings = nullptr;
  ShellPort* shell = nullptr;
  // The folder of the running program, where the skin, pointer and sample files lie.
  std::string programFolder;
  // Ends the process at once; closing the window calls it.
  std::function<void()> endProcess;
};

inline constexpr char kProductName[] = "Kelvane";
inline constexpr char kListHoverHint[] =
    "Drag and drop files here. Double-click item to remove it. Move | line to right and out "
    "of window to reveal full names.";
inline constexpr char kFormLoadLocation[] = "in Tarnwick2021/08/31.Form1.Form_Load ";
inline constexpr char kPushButton8Location[] = "in Tarnwick2021/08/31.Form1.PushButton8_Click ";
// Screen rows above and from which a drag in the list scrolls it.
inline constexpr int kScrollUpAboveRow = 305;
inline constexpr int kScrollDownFromRow = 365;

// Window geometry is given in twips: 15 make one device-independent pixel.
constexpr int Twips(int twips) { return (twips * 2 + 15) / 30; }

// The main window. Creating it runs the start-up sequence.
class Form1 final : public QWidget {
  Q_OBJECT

 public:
  enum class Pointer { kDefault, kBusy, kHover };

  explicit Form1(Form1Ports ports, QWidget* parent = nullptr);
  ~Form1() override;

  // Controls, named as in the window's design.
  QTreeView* ListView1;
  ProgressBar* ProgressBar1;
  QGroupBox* Frame1;
  QLineEdit* Text1;
  QPushButton* PushButton4;
  QPushButton* PushButton1;
  QPushButton* PushButton3;
  QPushButton* PushButton2;
  QPushButton* PushButton8;
  QPushButton* PushButton9;
  QGroupBox* Frame2;
  QRadioButton* Option1;
  QRadioButton* Option2;
  QRadioButton* Option3;

  FileList& fileList() { return *fileList_; }
  SkinFramework& SkinFramework1() { return skin_; }

  // The pointer is the one sign that a long handler is at work.
  Pointer pointer() const { return pointer_; }
  bool isBusy() const { return pointer_ == Pointer::kBusy; }
  void SetPointer(Pointer pointer);
  bool hasHoverImage() const { return hoverImage_.has_value(); }

  // The short product name shown by message boxes that give no title of their own.
  const QString& applicationTitle() const { return applicationTitle_; }

  // Start-up pieces.
  void ApplySkin();
  void SetApplicationTitle();
  void LoadHoverImage();

  // Handlers.
  void Form_Load();
  void ListView1_DblClick();
  void ListView1_KeyDown(int keyCode, int shift);
  void PushButton1_Click();
  void PushButton2_Click();
  void PushButton3_Click();
  void PushButton4_Click();
  void PushButton8_Click();
  void PushButton9_Click();
  void Option1_Click();
  void Option2_Click();
  void Option3_Click();
  void Text1_Change();
  // The pointer rules for a mouse move over control (this window for its background).
  void MouseMoveOver(QWidget* control);
  // Reordering by dragging; point is in the list's own coordinates.
  void ListView1_MouseDown();
  void ListView1_ItemClick();
  void ListView1_MouseMove(QPoint point);
  void ListView1_MouseUp();
  bool dragging() const { return dragFlag_; }
  // Dropped paths, as the drag data lists them.
  void ListView1_OLEDragDrop(const std::vector<std::string>& paths);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void RemoveSelectedEntry();
  // The desktop folder followed by the separator; throws Failure when there is none.
  std::string GetDesktopFolder();

  // The window as the batch run sees it.
  class BatchView final : public BatchWindow {
   public:
    explicit BatchView(Form1& form) : form_(form) {}
    int EntryCount() override;
    std::string EntryText(int position) override;
    std::string OutputFolderText() override;
    bool OptionSelected(int option) override;
    void SetBarValue(double value) override;
    void SetBarText(const std::string& text) override;
    void SetBusyPointer(bool busy) override;
    void ShowMessage(const std::string& text) override;

   private:
    Form1& form_;
  };

  Form1Ports ports_;
  std::unique_ptr<FileList> fileList_;
  BatchView batchView_{*this};
  SkinFramework skin_;
  Pointer pointer_ = Pointer::kDefault;
  std::optional<QCursor> hoverImage_;
  QString applicationTitle_;
  bool centred_ = false;
  // The folders picked last with the browse button and with Add All.
  std::string lastFolderDot_;
  std::string lastFolder_;
  // The drag state of reordering: the flag, and the entry dragged last (it follows its
  // entry and becomes invalid when that entry leaves the list).
  bool dragFlag_ = false;
  QPersistentModelIndex draggedEntry_;
};

}  // namespace kelvane
