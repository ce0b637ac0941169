/*
 * Maps values from 0 to 100 onto a Qt bar's integer range, kStepsPerUnit steps to the unit.
 */
#include "shell/progress_bar.h"

#include <algorithm>
#include <cmath>

namespace kelvane {

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent) {
  setRange(0, 100 * kStepsPerUnit);
  setValue(0);
  setTextVisible(true);
  setAlignment(Qt::AlignCenter);
}

void ProgressBar::SetBarValue(double value) {
  barValue_ = value;
  // NaN is replaced first: std::clamp would pass it on, and lround has no integer for it.
  const double clamped = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 100.0);
  setValue(static_cast<int>(std::lround(clamped * kStepsPerUnit)));
}

void ProgressBar::SetBarText(const QString& text) {
  if (text == barText_) return;
  barText_ = text;
  update();
}

}  // namespace kelvane
