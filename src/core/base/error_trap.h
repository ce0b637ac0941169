#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kelvane {

// An unexpected failure of a step; what() is the description shown in the error box.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kErrorBoxTitle = "Application Error";

// The error box text: description, CR LF, location (ending in a space), "at line N",
// two CRs, and the support line.
std::string ErrorBoxText(std::string_view description, std::string_view location, int line);

// A failure of a numbered step: what went wrong, in which routine, at which step.
struct StepFailure {
  std::string description;
  std::string location;
  int line = 0;
  std::string BoxText() const { return ErrorBoxText(description, location, line); }
};

// Where error boxes go: a warning box in the window, stderr in the command line,
// a recorder in tests. ShowErrorBox() returns once the user has closed the box.
class ErrorReporter {
 public:
  virtual ~ErrorReporter() = default;
  virtual void ShowErrorBox(const std::string& message) = 0;
  // A step's failure: its box, unless the reporter wants the parts.
  virtual void Report(const StepFailure& failure) { ShowErrorBox(failure.BoxText()); }
  // Something the user should know that is no failure (a replaced file's other names keep
  // its old text). The window has no place for it.
  virtual void Notice(const std::string& text) { (void)text; }
};

void ErrorBox(ErrorReporter& reporter, std::string_view description, std::string_view location,
              int line);

// The description of the exception being handled; call only inside a catch block.
std::string DescribeCurrentException();

// Runs a routine's numbered steps and decides what a failure in one of them does.
class StepGuard {
 public:
  virtual ~StepGuard() = default;
  // Runs one step; false when it failed and the failure was dealt with here.
  virtual bool step(int line, const std::function<void()>& body) = 0;
  // Evaluates a condition. A failed test that was dealt with here counts as passed, so the
  // routine goes on into the step the condition guards.
  virtual bool test(int line, const std::function<bool()>& condition) = 0;
};

// A routine's error trap. Each numbered step runs through step() or test(); a failure is
// reported with the step's line and the routine goes on with its next step. A value the
// failed step was to produce keeps its old value: assign it inside the lambda, after the
// call that may fail.
class ErrorTrap final : public StepGuard {
 public:
  ErrorTrap(ErrorReporter& reporter, std::string_view location)
      : reporter_(reporter), location_(location) {}

  bool step(int line, const std::function<void()>& body) override;
  bool test(int line, const std::function<bool()>& condition) override;

  std::string_view location() const { return location_; }

 private:
  void Report(int line);

  ErrorReporter& reporter_;
  std::string location_;
};

// No trap: a failure ends the routine and reaches its caller.
class PassFailures final : public StepGuard {
 public:
  bool step(int, const std::function<void()>& body) override {
    body();
    return true;
  }
  bool test(int, const std::function<bool()>& condition) override { return condition(); }
};

}  // namespace kelvane
