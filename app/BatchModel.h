// The batch window's rows as a Qt table model over BatchRows.
#pragma once

#include <QAbstractTableModel>
#include <functional>

#include "workflow/BatchRows.h"

namespace vessa {

class BatchModel : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  const BatchRows& Rows() const { return m_rows; }
  /// Puts a failed row's message text and the download texts through the installed
  /// translation, as the main window's message boxes are; none: the text as it is.
  std::function<std::u16string(std::u16string_view)> TranslateMessage;
  /// Appends waiting rows; returns the first new row.
  std::size_t Add(const std::vector<std::u16string>& inputs);
  void SetQuerying(std::size_t row);
  void SetResolved(std::size_t row, Resolved resolved);
  std::vector<std::size_t> ResetFailed();
  /// A row's download: its GID once handed off, and its state in words.
  void SetDownload(std::size_t row, std::string gid, bool checksumGiven, std::u16string text);
  void SetDownloadText(std::size_t row, std::u16string text, bool finished = false);

 private:
  void RowChanged(std::size_t row);
  BatchRows m_rows;
};

}  // namespace vessa
