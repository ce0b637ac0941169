#pragma once

// Ports for benchmarks that build the real window: nothing is shown or opened.
#include <cstdio>
#include <string>
#include <vector>

#include "base/error_trap.h"
#include "ports/dialog_port.h"
#include "ports/shell_port.h"

namespace kelvane::bench {

// Error boxes go to stderr.
class PrintingReporter final : public ErrorReporter {
 public:
  void ShowErrorBox(const std::string& message) override {
    std::fprintf(stderr, "%s\n", message.c_str());
  }
};

// Messages are printed instead of waiting for OK; every question is cancelled.
class PrintingDialogs final : public DialogPort {
 public:
  void ShowMessage(const std::string& text, const std::string&) override {
    std::printf("message: %s\n", text.c_str());
  }
  std::vector<std::string> GetOpenFileNames(const OpenFileRequest&) override { return {}; }
  std::string InputBox(const std::string&, const std::string&, const std::string&) override {
    return {};
  }
  std::string PickFolder(const std::string&, const std::string&) override { return {}; }
  bool AskYesNo(const std::string&, const std::string&) override { return false; }
};

// A desktop that opens nothing and never draws the web page.
class QuietShell final : public ShellPort {
 public:
  void OpenWebAddress(const std::string&) override {}
  void OpenFolder(const std::string&) override {}
  std::string DesktopFolder() override { return "/tmp"; }
  // No skin, pointers or samples.
  std::string ProgramFolder() override { return std::string(); }
  double RandomDraw() override { return 0.5; }
  void EndProcess() override {}
};

}  // namespace kelvane::bench
