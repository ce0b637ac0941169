#pragma once

#include <QProgressBar>
#include <QString>
#include <QTimer>

namespace kelvane {

// A bar from 0 to 100 that keeps hundredths of a step and draws its text as given: the
// stock bar would read "%p", "%v" and "%m" in a file name as placeholders. A run over many
// small files changes the bar thousands of times a second; it is drawn at most about 30
// times a second, always ending on the latest value and text.
class ProgressBar final : public QProgressBar {
  Q_OBJECT

 public:
  static constexpr int kStepsPerUnit = 100;

  explicit ProgressBar(QWidget* parent = nullptr);

  // Values outside 0 to 100 are drawn at the nearer end.
  void SetBarValue(double value);
  double barValue() const { return barValue_; }
  void SetBarText(const QString& text);
  QString text() const override { return barText_; }

 private:
  void ScheduleDrawing();
  void Draw();

  double barValue_ = 0;
  QString barText_;
  QTimer drawTimer_;
};

}  // namespace kelvane
