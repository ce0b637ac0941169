/*
 * Collects value and text changes and paints them together: the setters only store and start a
 * single-shot timer, and Draw shows whatever is latest when it fires.
 */
#include "gui/progress_bar.h"

#include <algorithm>
#include <cmath>

namespace kelvane {

namespace {

constexpr int kDrawingIntervalMs = 33;

}  // namespace

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent) {
  setRange(0, 100 * kStepsPerUnit);
  setValue(0);
  setTextVisible(true);
  setAlignment(Qt::AlignCenter);
  drawTimer_.setSingleShot(true);
  drawTimer_.setInterval(kDrawingIntervalMs);
  connect(&drawTimer_, &QTimer::timeout, this, &ProgressBar::Draw);
}

void ProgressBar::SetBarValue(double value) {
  barValue_ = value;
  ScheduleDrawing();
}

void ProgressBar::SetBarText(const QString& text) {
  if (text == barText_) return;
  barText_ = text;
  ScheduleDrawing();
}

void ProgressBar::ScheduleDrawing() {
  // A running timer is left alone: restarting it would put drawing off for as long as changes kept
  // coming.
  if (!drawTimer_.isActive()) drawTimer_.start();
}

void ProgressBar::Draw() {
  // NaN would pass through clamp, and lround has no defined result for it.
  const double clamped = std::isnan(barValue_) ? 0.0 : std::clamp(barValue_, 0.0, 100.0);
  setValue(static_cast<int>(std::lround(clamped * kStepsPerUnit)));
  // A new text with an unchanged value needs this, as setValue then repaints nothing.
  update();
}

}  // namespace kelvane
