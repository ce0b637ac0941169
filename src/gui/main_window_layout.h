#pragma once

#include <stdexcept>
#include <string_view>

#include "base/modes.h"

namespace kelvane {

// A control's place in twips (15 make one device-independent pixel): left, top, width,
// height, relative to its container.
struct TwipRect {
  int left, top, width, height;
};

// The window's design: every control, where it stands and what it says.
struct ControlPlace {
  std::string_view name;
  std::string_view container;  // "MainWindow" for the window itself
  TwipRect place;
  std::string_view caption;  // empty for controls without one
};

inline constexpr int kMainWindowClientWidth = 8040;
inline constexpr int kMainWindowClientHeight = 6915;

// In tab order.
inline constexpr ControlPlace kMainWindowControls[] = {
    {"ListView1", "Form1", {120, 120, 7800, 2220}, ""},
    {"ProgressBar1", "Form1", {120, 6390, 7800, 405}, "Progress Bar"},
    {"Frame1", "Form1", {120, 4950, 7800, 810}, "Save Results To This Folder"},
    {"Text1", "Frame1", {240, 300, 6630, 345}, ""},
    {"PushButton4", "Frame1", {6960, 300, 600, 345}, "..."},
    {"PushButton1", "Form1", {120, 2430, 3840, 405}, "Add File(s)"},
    {"PushButton3", "Form1", {4080, 2430, 3840, 405}, "Add All File(s) In Folder"},
    {"PushButton2", "Form1", {120, 5880, 7800, 405}, "Start Removing"},
    {"PushButton8", "Form1", {120, 2940, 3840, 405}, "Clear List"},
    {"PushButton9", "Form1", {4080, 2940, 3840, 405}, "Load Sample/Example Files"},
    {"Frame2", "Form1", {120, 3420, 7800, 1440}, "Remove Options"},
    // The mode buttons: their names and captions are the modes' own (base/modes.h).
    {kModeButtons[0].button,
     "Frame2",
     {240, 300, 6735, 255},
     Describe(kModeButtons[0].mode).caption},
    {kModeButtons[1].button,
     "Frame2",
     {240, 650, 5655, 255},
     Describe(kModeButtons[1].mode).caption},
    {kModeButtons[2].button,
     "Frame2",
     {240, 1000, 5655, 255},
     Describe(kModeButtons[2].mode).caption},
};

// Twips to pixels, rounded.
constexpr int Twips(int twips) { return (twips * 2 + 15) / 30; }

// The entry of the table for name. Evaluated while compiling, a name missing from the
// design does not compile.
constexpr const ControlPlace& PlaceOf(std::string_view name) {
  for (const ControlPlace& control : kMainWindowControls) {
    if (control.name == name) return control;
  }
  throw std::out_of_range("no such control in the design");
}

}  // namespace kelvane
