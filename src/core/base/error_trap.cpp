/*
 * Runs numbered steps so that an exception becomes a report and the routine can go on. ErrorTrap's
 * step and test catch whatever is thrown, and Report turns it into words and hands it to the
 * reporter with location and line.
 */
#include "base/error_trap.h"

#include <exception>
#include <new>

#include "base/build_config.h"

namespace kelvane {

std::string ErrorBoxText(std::string_view description, std::string_view location, int line) {
  std::string text;
  text.reserve(description.size() + location.size() + 96);
  text.append(description);
  text.append("\r\n");
  text.append(location);
  text.append("at line ");
  text.append(std::to_string(line));
  text.append("\r\r");
  text.append("Please email screenshot of this message to ");
  text.append(build::kSupportEmail);
  return text;
}

void ErrorBox(ErrorReporter& reporter, std::string_view description, std::string_view location,
              int line) {
  reporter.Report({std::string(description), std::string(location), line});
}

std::string DescribeCurrentException() {
  try {
    // Rethrows the exception being handled to sort it by type; with none in flight this would end
    // the program.
    throw;
  } catch (const std::bad_alloc&) {
    // Caught before std::exception, its base class, which would otherwise take it.
    return "Out of memory";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown failure";
  }
}

bool ErrorTrap::step(int line, const std::function<void()>& body) {
  try {
    body();
    return true;
  } catch (...) {
    Report(line);
    return false;
  }
}

bool ErrorTrap::test(int line, const std::function<bool()>& condition) {
  try {
    return condition();
  } catch (...) {
    Report(line);
    return true;
  }
}

void ErrorTrap::Report(int line) {
  const std::string description = DescribeCurrentException();
  ErrorBox(reporter_, description, location_, line);
}

}  // namespace kelvane
