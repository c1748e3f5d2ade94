// The batch window's rows as a Qt table model over BatchRows.
#pragma once

#include <QAbstractTableModel>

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
  /// Appends waiting rows; returns the first new row.
  std::size_t Add(const std::vector<std::u16string>& inputs);
  void SetQuerying(std::size_t row);
  /// A failed row's text in the window's language, as the main window would say it.
  void SetResolved(std::size_t row, Resolved resolved);
  std::vector<std::size_t> ResetFailed();
  /// A row's download: its GID once handed off, and its state in words (in the window's
  /// language).
  void SetDownload(std::size_t row, std::string gid, bool checksumGiven, std::u16string text);
  void SetDownloadText(std::size_t row, std::u16string text, bool finished = false);
  /// A hand-off under way, or one whose answer was lost (aria2 may hold it).
  void SetSending(std::size_t row);
  void SetAnswerLost(std::size_t row);
  /// aria2's state of the row's download; its text follows in the window's language.
  void SetFetch(std::size_t row, Aria2Status status, bool ended);
  void Remove(const std::vector<std::size_t>& rows);
  void Reset(const std::vector<std::size_t>& rows);
  /// Appends the rows of a store file; empty, or why it could not be read.
  std::string Load(const std::string& path, std::size_t maxRows);

  /// Runs change with the rows' signals held back: they are told later, in one signal over
  /// the rows changed, by TellHeldChanges (a thousand quick results, one repaint).
  template <class Change>
  void Quietly(Change change) {
    m_quiet = true;
    change();
    m_quiet = false;
  }
  void TellHeldChanges();

 private:
  void RowChanged(std::size_t row);
  BatchRows m_rows;
  bool m_quiet = false;
  int m_heldFirst = -1, m_heldLast = -1;  ///< the rows changed quietly and not yet told
};

}  // namespace vessa
