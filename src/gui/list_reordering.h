#pragma once

#include <string>

#include <QPersistentModelIndex>
#include <QPoint>

namespace kelvane {

class FileList;

// Screen rows above and from which a drag in the list scrolls it.
inline constexpr int kScrollUpAboveRow = 305;
inline constexpr int kScrollDownFromRow = 365;

// Reordering the list by dragging an entry over the others: each time the pointer, with the
// button held, comes over an entry with another text, the two texts trade places.
class ListReordering {
 public:
  explicit ListReordering(FileList& list) : list_(list) {}

  // Any button pressed on the list starts a drag.
  void Press() { dragFlag_ = true; }
  // An entry was clicked: the list shows the drag pointer read from dragPointerFile (the
  // arrow without it), and the selected entry becomes the dragged one.
  void EntryClicked(const std::string& dragPointerFile);
  // The pointer moved to point (in the list's coordinates), with the pointer at screenRow
  // on the screen: exchanges with the entry there, then scrolls near the screen's edges.
  void Move(QPoint point, int screenRow);
  // The button was released: the drag ends and the list shows the arrow.
  void Release();

  bool dragging() const { return dragFlag_; }

 private:
  FileList& list_;
  bool dragFlag_ = false;
  // The entry dragged last. It follows its entry when others are removed, becomes invalid
  // when its own entry leaves the list, and outlives the drag until the next click.
  QPersistentModelIndex draggedEntry_;
};

}  // namespace kelvane
