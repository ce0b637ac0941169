/*
 * Converts truth values to and from settings text. ParseTruth accepts true and false in any letter
 * case, then any decimal number, where zero is false, and throws Failure for the rest.
 */
#include "base/settings.h"

#include <cctype>

#include "base/error_trap.h"

namespace kelvane {
namespace {

bool EqualsIgnoringCase(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only text is lowered, so word must be given in lower case.
    if (std::tolower(static_cast<unsigned char>(text[i])) != word[i]) return false;
  }
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal number: an optional sign, digits with an optional fraction, an optional
// exponent. Sets nonZero when any digit of the mantissa is not 0.
bool ParseDecimal(std::string_view text, bool& nonZero) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool digits = false;
  nonZero = false;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    digits = true;
    // Digits are inspected, not converted, so a long number cannot overflow; "0.50" sets nonZero,
    // "-0.0" does not.
    nonZero = nonZero || text[i] != '0';
  }
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && IsDigit(text[i]); ++i) {
      digits = true;
      nonZero = nonZero || text[i] != '0';
    }
  }
  // Refuses "", "+" and ".", which hold no digit.
  if (!digits) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    // An exponent needs a digit of its own: "1e" and "1e+" are refused.
    if (i >= text.size() || !IsDigit(text[i])) return false;
    while (i < text.size() && IsDigit(text[i])) ++i;
  }
  // Anything left over, even a trailing space, makes the text no number.
  return i == text.size();
}

}  // namespace

std::string TruthText(bool value) { return value ? "True" : "False"; }

bool ParseTruth(std::string_view text) {
  if (EqualsIgnoringCase(text, "true")) return true;
  if (EqualsIgnoringCase(text, "false")) return false;
  bool nonZero = false;
  if (ParseDecimal(text, nonZero)) return nonZero;
  throw Failure("Type mismatch: \"" + std::string(text) + "\" is not a truth value");
}

}  // namespace kelvane
