#pragma once

#include <random>
#include <string>
#include <vector>

#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include "base/error_trap.h"
#include "ports/dialog_port.h"
#include "ports/shell_port.h"
#include "ports/yield_port.h"

namespace kelvane {

// The error box: a warning box titled "Application Error" with OK.
class QtErrorReporter final : public ErrorReporter {
 public:
  void setParent(QWidget* parent) { parent_ = parent; }
  void ShowErrorBox(const std::string& message) override;

 private:
  QPointer<QWidget> parent_;
};

// Lets the window's pending events run.
class EventLoopYield final : public YieldPort {
 public:
  void Yield() override;
};

// Ends the process at once, without running anything more of the program: what is on
// disk is all that matters by then.
[[noreturn]] void EndProcessNow();

// Qt keeps a file dialog's last folder and layout in settings of its own ("QtProject",
// group FileDialog: the registry on Windows, ~/.config/QtProject.conf on Linux) when the
// dialog goes. Kelvane keeps nothing there: held over a dialog's life (made before it),
// this puts back what was there before and takes away what was not.
class QtDialogStateKept {
 public:
  QtDialogStateKept();
  ~QtDialogStateKept();
  QtDialogStateKept(const QtDialogStateKept&) = delete;
  QtDialogStateKept& operator=(const QtDialogStateKept&) = delete;

 private:
  bool hadAny_ = false;
  QVariantMap before_;
};

// A message text with its CR LF and lone CR line breaks as Qt draws them.
QString MessageForDisplay(const std::string& message);

// The real dialogs, over Qt's.
class QtDialogs final : public DialogPort {
 public:
  void setParent(QWidget* parent) { parent_ = parent; }
  void ShowMessage(const std::string& text, const std::string& title) override;
  std::vector<std::string> GetOpenFileNames(const OpenFileRequest& request) override;
  std::string InputBox(const std::string& prompt, const std::string& title,
                       const std::string& defaultAnswer) override;
  std::string PickFolder(const std::string& title, const std::string& startFolder) override;
  bool AskYesNo(const std::string& text, const std::string& title) override;

 private:
  QPointer<QWidget> parent_;
};

// The desktop through Qt: QDesktopServices opens addresses and folders without any command
// line; the random draw is seeded from the time of day.
class QtShell final : public ShellPort {
 public:
  QtShell();
  void OpenWebAddress(const std::string& address) override;
  void OpenFolder(const std::string& folder) override;
  std::string DesktopFolder() override;
  std::string ProgramFolder() override;
  double RandomDraw() override;
  void EndProcess() override { EndProcessNow(); }

 private:
  std::mt19937 generator_;
};

}  // namespace kelvane
