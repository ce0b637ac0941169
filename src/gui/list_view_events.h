#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QObject>

class QMimeData;

namespace kelvane {

class MainWindow;

// The list's own notifications, turned into the window's handlers: mouse presses, moves and
// releases for reordering, double-clicks and the Delete key for removal, and drags of files
// from outside, which are the only thing the list takes.
class ListViewEvents final : public QObject {
  Q_OBJECT

 public:
  explicit ListViewEvents(MainWindow& form);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  MainWindow& form_;
};

// The local files a drag offers, in its order; nothing for anything else (text, web links).
std::optional<std::vector<std::string>> LocalFiles(const QMimeData* data);

}  // namespace kelvane
