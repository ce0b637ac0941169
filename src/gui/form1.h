#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QCursor>
#include <QString>
#include <QWidget>

#include "base/dialog_port.h"
#include "base/error_trap.h"
#include "base/file_list_port.h"
#include "base/settings.h"
#include "base/shell_port.h"
#include "base/window_port.h"
#include "base/yield_port.h"
#include "gui/file_list.h"
#include "gui/list_reordering.h"
#include "gui/skin.h"
#include "platform/file_system.h"

class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeView;

namespace kelvane {

class ListViewEvents;
class ProgressBar;

// Everything the window needs from outside; tests pass their own.
struct Form1Ports {
  ErrorReporter& errors;
  YieldPort& yield;
  DialogPort& dialogs;
  SettingsStore& settings;
  ShellPort& shell;
  platform::FileSystem& fileSystem;
};

inline constexpr char kProductName[] = "Kelvane";
inline constexpr char kListHoverHint[] =
    "Drag and drop files here. Double-click item to remove it. Move | line to right and out "
    "of window to reveal full names.";
inline constexpr char kFormLoadLocation[] = "in Tarnwick2021/08/31.Form1.Form_Load ";
inline constexpr char kPushButton8Location[] = "in Tarnwick2021/08/31.Form1.PushButton8_Click ";

// About one start in a hundred (the draw, from 0 to 1, makes 7 of 1 to 100) shows the
// maker's web page; a build without an address of its own opens nothing.
bool OpensMakersPage(double draw, std::string_view address);

// The main window. Creating it runs the start-up sequence. Each handler is named for its
// control and event and leaves the work to the core function of the same name.
class Form1 final : public QWidget {
  Q_OBJECT

 public:
  enum class Pointer { kDefault, kBusy, kHover };

  explicit Form1(const Form1Ports& ports, QWidget* parent = nullptr);
  ~Form1() override;

  // Controls, named as in the window's design, with their captions.
  QTreeView* ListView1;       // the file list, with its hover hint
  ProgressBar* ProgressBar1;  // "Progress Bar"
  QGroupBox* Frame1;          // "Save Results To This Folder"
  QLineEdit* Text1;           // the output folder
  QPushButton* PushButton4;   // "..."
  QPushButton* PushButton1;   // "Add File(s)"
  QPushButton* PushButton3;   // "Add All File(s) In Folder"
  QPushButton* PushButton2;   // "Start Removing"
  QPushButton* PushButton8;   // "Clear List"
  QPushButton* PushButton9;   // "Load Sample/Example Files"
  QGroupBox* Frame2;          // "Remove Options"
  QRadioButton*
      Option1;  // "Replace all double line breaks with one line break (remove blank lines)"
  QRadioButton* Option2;  // "Replace all line breaks with nothing"
  QRadioButton* Option3;  // "Replace all line breaks with a single space"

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
  bool dragging() const { return reordering_->dragging(); }
  // Dropped paths, as the drag data lists them.
  void ListView1_OLEDragDrop(const std::vector<std::string>& paths);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // The window and its list as the core's handlers see them.
  class Ports final : public FileListPort, public WindowPort {
   public:
    explicit Ports(Form1& form) : form_(form) {}
    void AddEntry(std::string text) override;
    bool ContainsEntry(std::string_view text) override;
    int EntryCount() override;
    std::string EntryText(int position) override;
    void SetBusyPointer(bool busy) override;
    std::string ApplicationTitle() override;
    void ShowMessage(const std::string& text) override;
    std::string OutputFolderText() override;
    void SetOutputFolderText(const std::string& text) override;
    bool OptionSelected(int option) override;
    void SetBarValue(double value) override;
    void SetBarText(const std::string& text) override;

   private:
    Form1& form_;
  };

  void BuildControls();
  void RemoveSelectedEntry();
  // The desktop folder followed by the separator; throws Failure when there is none.
  std::string GetDesktopFolder();

  Form1Ports ports_;
  Ports window_{*this};
  std::unique_ptr<FileList> fileList_;
  std::unique_ptr<ListReordering> reordering_;
  std::unique_ptr<ListViewEvents> listEvents_;
  SkinFramework skin_;
  Pointer pointer_ = Pointer::kDefault;
  std::optional<QCursor> hoverImage_;
  QString applicationTitle_;
  bool centred_ = false;
  // The folders picked last with the browse button and with Add All.
  std::string lastFolderDot_;
  std::string lastFolder_;
};

}  // namespace kelvane
