// BatchModel: the rows' texts for the view; every change goes through here and is signalled.
#include "app/BatchModel.h"

#include <QApplication>
#include <QBrush>
#include <QFontDatabase>
#include <QIcon>
#include <QStyle>
#include <algorithm>

#include "app/BatchDownloads.h"
#include "app/frmVessa.h"
#include "forms/Forms.h"
#include "text/BidiControls.h"

namespace vessa {

// Serves the batch rows to Qt views and tells those views what changed. Reads go through data(),
// which adds colour, icon, font and tooltip to the texts held by m_rows. Setters write a row and
// then call RowChanged, while adding, removing and loading sit between Qt's begin and end calls,
// so that views learn of a new row count in step with the data. During Quietly, RowChanged only
// widens a held range, and TellHeldChanges must follow, or views go on showing the old texts.
int BatchModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_rows.Size());
}

int BatchModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : BatchRows::ColumnCount;
}

QVariant BatchModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || static_cast<std::size_t>(index.row()) >= m_rows.Size()) return {};
  const BatchRow& row = m_rows[index.row()];
  // A row counts as failed when its query failed, or when its download failed or is in an unknown
  // state.
  const bool failed = row.Status == BatchRow::State::Failure || KindOf(row) == FetchKind::Failed ||
                      KindOf(row) == FetchKind::Unknown;
  if (role == Qt::ForegroundRole && failed) return QBrush(QColor(0xB0, 0x00, 0x20));
  // The icon goes to the column that explains the trouble: the state if the query failed,
  // otherwise the download.
  if (role == Qt::DecorationRole && failed &&
      index.column() == (row.Status == BatchRow::State::Failure ? BatchRows::State : BatchRows::Download))
    return QApplication::style()->standardIcon(QStyle::SP_MessageBoxCritical);
  if (role == Qt::FontRole && index.column() == BatchRows::Sha1)
    return QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // Bidirectional controls in outside text are shown, so they cannot reorder a cell.
  if (role == Qt::DisplayRole) {
    // A state text may span lines, but a cell shows one, so line breaks become spaces.
    if (index.column() == BatchRows::State) return RowStateText(row).replace('\n', ' ');
    return forms::ToQString(ShowBidiControls(m_rows.Text(index.row(), index.column())));
  }
  if (role == Qt::ToolTipRole) {
    // A tooltip that looks like markup is shown as rich text; outside text must stay text.
    QString text = forms::ToQString(ShowBidiControls(m_rows.Text(index.row(), index.column())));
    if (text.isEmpty()) return {};
    return "<p style='white-space:pre-wrap'>" + text.toHtmlEscaped() + "</p>";
  }
  return {};
}

QVariant BatchModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Vertical) return section + 1;
  return ColumnTitle(section);
}

std::size_t BatchModel::Add(const std::vector<std::u16string>& inputs) {
  // Qt's insert range is inclusive and cannot be empty. With 5 rows and 3 inputs it is 5 to 7.
  if (inputs.empty()) return m_rows.Size();
  int first = static_cast<int>(m_rows.Size());
  beginInsertRows({}, first, first + static_cast<int>(inputs.size()) - 1);
  std::size_t row = m_rows.Add(inputs);
  endInsertRows();
  return row;
}

void BatchModel::SetQuerying(std::size_t row) {
  m_rows.SetQuerying(row);
  RowChanged(row);
}

void BatchModel::SetResolved(std::size_t row, Resolved resolved) {
  m_rows.SetResolved(row, std::move(resolved));
  BatchRow& r = m_rows[row];
  // Outcome is read only for a failed row, and the words are made here because m_rows does not
  // translate.
  if (r.Status == BatchRow::State::Failure) {
    const TextTemplate words = FailureWords(*r.Outcome);
    r.Failure = TranslatedMessage(words.Pattern, words.Args);
  }
  RowChanged(row);
}

std::vector<std::size_t> BatchModel::ResetFailed() {
  std::vector<std::size_t> reset = m_rows.ResetFailed();
  for (std::size_t row : reset) RowChanged(row);
  return reset;
}

// An empty gid means that nothing was handed over, so the download counts as finished and polling
// passes the row by. What was known of an earlier download is cleared.
void BatchModel::SetDownload(std::size_t row, std::string gid, bool checksumGiven, std::u16string text) {
  BatchRow& r = m_rows[row];
  r.Gid = std::move(gid);
  r.ChecksumGiven = checksumGiven;
  r.Download = std::move(text);
  r.DownloadFinished = r.Gid.empty();
  r.Sending = false;
  r.FetchKnown = false;
  r.Fetch = Aria2Status{};
  RowChanged(row);
}

void BatchModel::SetDownloadText(std::size_t row, std::u16string text, bool finished) {
  m_rows[row].DownloadFinished = finished;
  // The finished flag is stored even when the text is unchanged; only the signal is saved.
  if (m_rows[row].Download == text) return;
  m_rows[row].Download = std::move(text);
  RowChanged(row);
}

void BatchModel::SetSending(std::size_t row) {
  m_rows[row].Sending = true;
  m_rows[row].AnswerLost = false;
  SetDownloadText(row, forms::FromQString(QCoreApplication::translate("BatchWindow", "发送中")), true);
}

void BatchModel::SetAnswerLost(std::size_t row) {
  m_rows[row].AnswerLost = true;
  RowChanged(row);
}

void BatchModel::SetFetch(std::size_t row, Aria2Status status, bool ended) {
  BatchRow& r = m_rows[row];
  if (status.Path.empty()) status.Path = r.Fetch.Path;  // a failed exchange keeps what was known
  r.Fetch = std::move(status);
  r.FetchKnown = true;
  r.DownloadFinished = ended;
  r.Download = forms::FromQString(DownloadStateText(r));
  RowChanged(row);
}

void BatchModel::Remove(const std::vector<std::size_t>& rows) {
  if (rows.empty()) return;
  // Rows below a removed one move up, so a full reset is signalled instead of separate ranges.
  beginResetModel();
  m_rows.Remove(rows);
  endResetModel();
}

void BatchModel::Reset(const std::vector<std::size_t>& rows) {
  m_rows.Reset(rows);
  for (std::size_t row : rows) RowChanged(row);
}

std::string BatchModel::Load(const std::string& path, std::size_t maxRows) {
  beginResetModel();
  std::string error = LoadBatchRows(m_rows, path, maxRows);
  // Texts in the language of this run, not of the one that stored them.
  for (std::size_t i = 0; i < m_rows.Size(); ++i)
    if (m_rows[i].FetchKnown || m_rows[i].AnswerLost)
      m_rows[i].Download = forms::FromQString(DownloadStateText(m_rows[i]));
  endResetModel();
  return error;
}

void BatchModel::RowChanged(std::size_t row) {
  int r = static_cast<int>(row);
  if (!m_quiet) {
    emit dataChanged(index(r, 0), index(r, BatchRows::ColumnCount - 1));
    return;
  }
  // The held range spans the changes: rows 7, 3 and 9 give 3 to 9, and the untouched rows between
  // are redrawn too. A first row of -1 means that nothing is held.
  m_heldFirst = m_heldFirst < 0 ? r : std::min(m_heldFirst, r);
  m_heldLast = std::max(m_heldLast, r);
}

void BatchModel::TellHeldChanges() {
  // Rows removed meanwhile are gone from the range (a removal resets the view anyway).
  const int first = m_heldFirst, last = std::min(m_heldLast, static_cast<int>(m_rows.Size()) - 1);
  // Emptied before the signal, so that a change made in answer to it starts a new range.
  m_heldFirst = m_heldLast = -1;
  if (first >= 0 && first <= last) emit dataChanged(index(first, 0), index(last, BatchRows::ColumnCount - 1));
}

}  // namespace vessa
