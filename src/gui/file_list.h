#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <QPoint>

class QString;
class QTreeView;

namespace kelvane {

class FileListModel;

// The file list as the rest of the program sees it: entries addressed by position from 1,
// each one path text kept byte for byte, duplicates allowed, never sorted. The list view
// shows it; there is no other copy. A position outside 1 to EntryCount() throws Failure.
class FileList {
 public:
  explicit FileList(QTreeView* view);

  void AddColumn(const QString& header);
  void SetColumnWidth(int column, int pixels);

  void AddEntry(std::string text);
  int EntryCount() const;
  const std::string& EntryText(int position) const;
  void SetEntryText(int position, std::string text);
  bool ContainsEntry(std::string_view text) const;
  std::optional<int> SelectedEntry() const;
  void SelectEntry(int position);
  void RemoveEntry(int position);
  void ClearEntries();
  // The entry drawn at point, given in the list's own coordinates.
  std::optional<int> EntryAtPoint(QPoint point) const;
  void EnsureEntryVisible(int position);

  FileListModel& model() { return *model_; }
  QTreeView& view() { return *view_; }

 private:
  std::size_t RowOf(int position) const;

  QTreeView* view_;
  FileListModel* model_;
};

}  // namespace kelvane
