#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QCursor>
#include <QString>
#include <QWidget>

#include "base/error_trap.h"
#include "base/settings.h"
#include "batch/run_observer.h"
#include "gui/file_list.h"
#include "gui/list_reordering.h"
#include "gui/skin.h"
#include "platform/file_system.h"
#include "ports/dialog_port.h"
#include "ports/file_list_port.h"
#include "ports/shell_port.h"
#include "ports/window_port.h"
#include "ports/yield_port.h"

class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeView;

namespace kelvane {

class ListViewEvents;
class ProgressBar;

// Everything the window needs from outside; tests pass their own.
struct MainWindowPorts {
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
inline constexpr char kStartUpLocation[] = "in Tarnwick2021/08/31.Form1.Form_Load ";
inline constexpr char kClearListLocation[] = "in Tarnwick2021/08/31.Form1.PushButton8_Click ";

// About one start in a hundred (the draw, from 0 to 1, makes 7 of 1 to 100) shows the
// maker's web page; a build without an address of its own opens nothing.
bool OpensMakersPage(double draw, std::string_view address);

// The main window. Creating it runs the start-up sequence. Each handler is named for what it
// does and leaves the work to the core function of the same name, whose numbered steps the
// error boxes report under the window's routine names (README: "Names in the window").
class MainWindow final : public QWidget {
  Q_OBJECT

 public:
  enum class Pointer { kDefault, kBusy, kHover };

  explicit MainWindow(const MainWindowPorts& ports, QWidget* parent = nullptr);
  ~MainWindow() override;

  // Controls, with their captions; the design table (main_window_layout.h) gives each its
  // design name, which is its object name.
  QTreeView* listView;           // the file list, with its hover hint
  ProgressBar* progressBar;      // "Progress Bar"
  QGroupBox* outputFolderFrame;  // "Save Results To This Folder"
  QLineEdit* outputFolderBox;    // the output folder
  QPushButton* browseButton;     // "..."
  QPushButton* addFilesButton;   // "Add File(s)"
  QPushButton* addAllButton;     // "Add All File(s) In Folder"
  QPushButton* startButton;      // "Start Removing"
  QPushButton* clearListButton;  // "Clear List"
  QPushButton* samplesButton;    // "Load Sample/Example Files"
  QGroupBox* modeFrame;          // "Remove Options"
  // One per mode button, in the order of kModeButtons, with its mode's caption.
  std::array<QRadioButton*, std::size(kModeButtons)> modeButtons;

  FileList& fileList() { return *fileList_; }
  SkinFramework& skin() { return skin_; }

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
  void StartUp();
  void ListDoubleClicked();
  void ListKeyPressed(int keyCode, int shift);
  void AddFiles();
  void StartRemoving();
  void AddAllInFolder();
  void BrowseOutputFolder();
  void ClearList();
  void LoadSamples();
  // A mode's button became selected: every mode button's state is saved.
  void ModeChosen(RemovalMode mode);
  void OutputFolderBoxChanged();
  // The pointer rules for a mouse move over control (this window for its background).
  void MouseMoveOver(QWidget* control);
  // Reordering by dragging; point is in the list's own coordinates.
  void ListMousePressed();
  void ListItemClicked();
  void ListMouseMoved(QPoint point);
  void ListMouseReleased();
  bool dragging() const { return reordering_->dragging(); }
  // Dropped paths, as the drag data lists them.
  void DropOnList(const std::vector<std::string>& paths);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // The window and its list as the core's handlers see them.
  class Ports final : public FileListPort, public WindowPort, public RunObserver {
   public:
    explicit Ports(MainWindow& form) : form_(form) {}
    void AddEntry(std::string text) override;
    bool ContainsEntry(std::string_view text) override;
    int EntryCount() override;
    std::string EntryText(int position) override;
    void SetBusyPointer(bool busy) override;
    std::string ApplicationTitle() override;
    void ShowMessage(const std::string& text) override;
    std::string OutputFolderText() override;
    void SetOutputFolderText(const std::string& text) override;
    bool ModeSelected(RemovalMode mode) override;
    // A run, as its bar, its pointer and its boxes show it.
    void RunRefused(RunRefusal why) override;
    void Busy(bool busy) override;
    void Progress(double percent) override;
    void EntryStarted(int position, const std::string& path) override;
    void EntryFailed(int position, const StepFailure& failure) override;
    void EntryFinished(int, const EntryReport&) override {}
    void RunIdle() override;
    void RunFinished() override;

   private:
    MainWindow& form_;
  };

  void BuildControls();
  void RemoveSelectedEntry();
  // The desktop folder followed by the separator; throws Failure when there is none.
  std::string GetDesktopFolder();

  MainWindowPorts ports_;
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
