/*
 * Translates between positions from 1, used by callers, and the model's rows from 0, with RowOf as
 * the shared range check. The model holds the entries and may have some the view has not been told
 * of. Methods that need the view to find a row therefore flush the model first.
 */
#include "gui/file_list.h"

#include <algorithm>

#include <QHeaderView>
#include <QTreeView>

#include "base/error_trap.h"
#include "gui/file_list_model.h"

namespace kelvane {

// The view is the model's Qt parent and deletes it, so the plain pointer needs no cleanup here.
FileList::FileList(QTreeView* view) : view_(view), model_(new FileListModel(view)) {
  view_->setModel(model_);
}

void FileList::AddColumn(const QString& header) { model_->AddColumn(header); }

void FileList::SetColumnWidth(int column, int pixels) {
  if (column < 0 || column >= model_->columnCount()) throw Failure("Index out of bounds");
  view_->header()->resizeSection(column, pixels);
}

std::size_t FileList::RowOf(int position) const {
  if (position < 1 || static_cast<std::size_t>(position) > model_->size()) {
    throw Failure("Index out of bounds");
  }
  return static_cast<std::size_t>(position - 1);
}

void FileList::AddEntry(std::string text) { model_->Append(std::move(text)); }

int FileList::EntryCount() const { return static_cast<int>(model_->size()); }

// The reference points into the model's vector, so adding or removing entries can invalidate it.
const std::string& FileList::EntryText(int position) const { return model_->at(RowOf(position)); }

void FileList::SetEntryText(int position, std::string text) {
  model_->Replace(RowOf(position), std::move(text));
}

bool FileList::ContainsEntry(std::string_view text) const {
  // Searches the model rather than the view, so entries still waiting to be shown count too.
  const auto& entries = model_->entries();
  return std::any_of(entries.begin(), entries.end(),
                     [&](const std::string& entry) { return entry == text; });
}

std::optional<int> FileList::SelectedEntry() const {
  const QModelIndexList selected = view_->selectionModel()->selectedIndexes();
  if (selected.isEmpty()) return std::nullopt;
  return selected.front().row() + 1;
}

void FileList::SelectEntry(int position) {
  const std::size_t row = RowOf(position);
  // For a row not yet published, index() would return an invalid index and nothing would be
  // selected.
  model_->Flush();
  view_->selectionModel()->setCurrentIndex(
      model_->index(static_cast<int>(row), 0),
      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void FileList::RemoveEntry(int position) { model_->Remove(RowOf(position)); }

void FileList::ClearEntries() { model_->Clear(); }

std::optional<int> FileList::EntryAtPoint(QPoint point) const {
  model_->Flush();
  // indexAt() expects viewport coordinates, while point is measured from the list's own corner.
  const QModelIndex index = view_->indexAt(view_->viewport()->mapFrom(view_, point));
  if (!index.isValid()) return std::nullopt;
  return index.row() + 1;
}

void FileList::EnsureEntryVisible(int position) {
  const std::size_t row = RowOf(position);
  model_->Flush();
  view_->scrollTo(model_->index(static_cast<int>(row), 0));
}

}  // namespace kelvane
