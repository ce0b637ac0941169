#include "gui/list_reordering.h"

#include <optional>

#include <QCursor>
#include <QTreeView>

#include "gui/file_list.h"
#include "gui/file_list_model.h"
#include "gui/pointers.h"

namespace kelvane {

void ListReordering::EntryClicked(const std::string& dragPointerFile) {
  // Read afresh on every click; without the file the list keeps the arrow.
  const std::optional<QCursor> image = LoadPointerFile(dragPointerFile);
  list_.view().viewport()->setCursor(image ? *image : QCursor(Qt::ArrowCursor));
  // Dragging entries must never start a drag of the list's contents out of it.
  list_.view().setDragEnabled(false);
  const std::optional<int> selected = list_.SelectedEntry();
  draggedEntry_ = selected ? QPersistentModelIndex(list_.model().index(*selected - 1, 0))
                           : QPersistentModelIndex();
}

void ListReordering::Move(QPoint point, int screenRow) {
  if (!dragFlag_) return;
  const std::optional<int> under = list_.EntryAtPoint(point);
  if (!under || !draggedEntry_.isValid()) return;
  const int dragged = draggedEntry_.row() + 1;
  const int h = *under;
  // Equal texts, the dragged entry itself among them, are never exchanged.
  if (list_.EntryText(dragged) == list_.EntryText(h)) return;
  const std::string kept = list_.EntryText(dragged);
  list_.SetEntryText(dragged, list_.EntryText(h));
  list_.SetEntryText(h, kept);
  list_.SelectEntry(h);
  draggedEntry_ = QPersistentModelIndex(list_.model().index(h - 1, 0));
  if (screenRow < kScrollUpAboveRow && h - 1 >= 1) {
    list_.EnsureEntryVisible(h - 1);
  } else if (screenRow >= kScrollDownFromRow && h + 1 <= list_.EntryCount()) {
    list_.EnsureEntryVisible(h + 1);
  }
}

void ListReordering::Release() {
  dragFlag_ = false;
  // The standard arrow, not the window's default pointer.
  list_.view().viewport()->setCursor(Qt::ArrowCursor);
}

}  // namespace kelvane
