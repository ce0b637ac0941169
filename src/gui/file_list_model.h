#pragma once

#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QStringList>

namespace kelvane {

// The entries of the file list, each the exact bytes of a path. New entries are shown in
// batches: appending rows one by one to a shown view makes it lay out again between them,
// which turns a large add into seconds. Flush() publishes what is pending at once; it also
// runs by itself as soon as the event loop gets a turn.
class FileListModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit FileListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  void AddColumn(const QString& header);

  // Rows counted from 0, shown or pending alike.
  std::size_t size() const { return entries_.size(); }
  const std::string& at(std::size_t row) const { return entries_[row]; }
  const std::vector<std::string>& entries() const { return entries_; }

  void Append(std::string text);
  void Replace(std::size_t row, std::string text);
  void Remove(std::size_t row);
  void Clear();
  void Flush();

 private:
  std::vector<std::string> entries_;
  std::size_t shown_ = 0;  // rows the views know of
  bool flushScheduled_ = false;
  QStringList headers_;
};

}  // namespace kelvane
