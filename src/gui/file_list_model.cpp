/*
 * Feeds the list view from a vector of paths of which only the first shown_ have been announced.
 * Append leaves new rows pending behind them, and Flush announces these as one block, so shown_
 * never exceeds the number of entries. Changes to announced rows are signalled to the views at
 * once.
 */
#include "gui/file_list_model.h"

#include <QTimer>

#include "gui/text.h"

namespace kelvane {

FileListModel::FileListModel(QObject* parent) : QAbstractTableModel(parent) {}

int FileListModel::rowCount(const QModelIndex& parent) const {
  // Pending rows are left out, since views must not meet rows before their insertion is signalled.
  return parent.isValid() ? 0 : static_cast<int>(shown_);
}

int FileListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.column() != 0 || static_cast<std::size_t>(index.row()) >= shown_) {
    return {};
  }
  if (role == Qt::DisplayRole) {
    // For display only: a name that is not valid in the locale's encoding still shows,
    // while the entry itself keeps its bytes.
    const std::string& text = entries_[static_cast<std::size_t>(index.row())];
    return QStringFromPath(text);
  }
  return {};
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
      section < headers_.size()) {
    return headers_[section];
  }
  return QAbstractTableModel::headerData(section, orientation, role);
}

void FileListModel::AddColumn(const QString& header) {
  const int column = static_cast<int>(headers_.size());
  beginInsertColumns(QModelIndex(), column, column);
  headers_.append(header);
  endInsertColumns();
}

void FileListModel::Append(std::string text) {
  entries_.push_back(std::move(text));
  // One timer serves a whole batch: 500 appends in a row schedule a single flush.
  if (!flushScheduled_) {
    flushScheduled_ = true;
    QTimer::singleShot(0, this, &FileListModel::Flush);
  }
}

void FileListModel::Flush() {
  flushScheduled_ = false;
  // The timer may fire after a direct Flush or a Clear, with nothing left to announce.
  if (shown_ >= entries_.size()) return;
  // With 3 rows shown and 5 entries, this announces rows 3 to 4; the last row is inclusive.
  beginInsertRows(QModelIndex(), static_cast<int>(shown_), static_cast<int>(entries_.size() - 1));
  shown_ = entries_.size();
  endInsertRows();
}

void FileListModel::Replace(std::size_t row, std::string text) {
  entries_[row] = std::move(text);
  // A pending row needs no signal: its new text appears when Flush announces it.
  if (row < shown_) {
    const QModelIndex changed = index(static_cast<int>(row), 0);
    emit dataChanged(changed, changed, {Qt::DisplayRole});
  }
}

void FileListModel::Remove(std::size_t row) {
  // The row may still be pending, and only an announced row can be removed from the views.
  Flush();
  beginRemoveRows(QModelIndex(), static_cast<int>(row), static_cast<int>(row));
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(row));
  shown_ = entries_.size();
  endRemoveRows();
}

void FileListModel::Clear() {
  beginResetModel();
  entries_.clear();
  shown_ = 0;
  endResetModel();
}

}  // namespace kelvane
