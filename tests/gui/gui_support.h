#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "shell/form1.h"
#include "support/test_support.h"

namespace kelvane::test {

// A window over a temporary program folder, its error boxes and dialogs recorded.
struct WindowFixture {
  // With assets, the skin and pointer files of the build are copied beside the "program".
  explicit WindowFixture(bool withAssets = false);
  TempDir programFolder;
  RecordingReporter errors;
  HookYield yield;
  ScriptedDialogs dialogs;
  MemorySettings settings;
  std::unique_ptr<Form1> window;
};

// Copies the program's shipped files (skin, pointers) into folder.
void CopyAssets(const std::filesystem::path& folder);

// Runs then() on the modal box that action opens, then closes the box.
void WithModalBox(const std::function<void()>& action, const std::function<void(QWidget*)>& then);

}  // namespace kelvane::test
