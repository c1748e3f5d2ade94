// The rows of the batch window without a window: each row's state and results, and the
// texts the rows give (a column, tab-separated rows, a URL list, JSON lines).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/aria2/Aria2Agent.h"
#include "adapters/aria2/Aria2Downloads.h"
#include "workflow/Resolver.h"

namespace vessa {

/// The outcome's name in `vessa-cli resolve --json`.
const char* OutcomeName(const Resolved& resolved);
/// Why a queried input gave no reply object, or why its reply broke off, in English
/// (FailureCause); nullopt for a reply object read whole.
std::optional<mGetJson::FailureCause> NoReplyCauseOf(const Resolved& resolved);
/// One line of `vessa-cli resolve --json` (without the line break): input, pickCode,
/// outcome, the five results, the message and why no reply object came or why the reply
/// broke off (failure, NoReplyCauseOf in English).
std::string ResolvedJsonLine(const Resolved& resolved);
/// What the main window would say of an input that gave no result, as a template: its
/// message box text, why no reply object came, or that there was no pick code.
TextTemplate FailureWords(const Resolved& resolved);
/// FailureWords filled in (Chinese).
std::u16string FailureText(const Resolved& resolved);
/// Every template FailureWords can have besides the message boxes' and the causes' (for
/// the window's translation).
std::vector<std::u16string_view> FailureTemplates();
/// The mirror choice that hands off every mirror of a result in one download.
inline constexpr int kAllMirrors = 3;
/// The download of mirror 0 (telecom) to 2 (backup) of a result, or of kAllMirrors (all
/// three, telecom first, empty and repeated URLs left out): its URL (trimmed), the file
/// name as "out", and for a 40-digit SHA1 the checksum aria2 verifies.
Aria2Task HandOffTask(const ExtractionResult& result, int mirror);

struct BatchRow {
  enum class State { Waiting, Querying, Result, Failure };
  std::uint64_t Id = 0;  ///< unique in its rows and rising with row order; kept by removals
  std::u16string Input;
  State Status = State::Waiting;
  std::optional<Resolved> Outcome;  ///< once resolved
  std::u16string Failure;           ///< FailureText, for State::Failure
  std::string Gid;                  ///< the download handed off from this row, if any
  bool ChecksumGiven = false;
  std::u16string Download;        ///< the download's state in words
  bool DownloadFinished = false;  ///< complete, failed or gone: no longer asked about
  /// The last state aria2 gave of Gid (Fetch.Gid == Gid); FetchKnown once it gave one.
  Aria2Status Fetch;
  bool FetchKnown = false;
  /// A hand-off under way, or one whose answer was lost: aria2 may hold it without a
  /// GID known here.
  bool Sending = false, AnswerLost = false;
  /// A download aria2 holds or may hold: handed off and not failed or gone, or its
  /// hand-off's answer was lost. Sending it again could make it twice.
  bool HandedOff() const;
};

/// The rows and the texts of their columns.
class BatchRows {
 public:
  enum Column { Input, State, FileName, Sha1, TelecomUrl, NetcomUrl, BackupUrl, Download, ColumnCount };

  std::size_t Size() const { return m_rows.size(); }
  const BatchRow& operator[](std::size_t row) const { return m_rows[row]; }
  BatchRow& operator[](std::size_t row) { return m_rows[row]; }

  /// Appends a waiting row for each input; returns the first new row's index.
  std::size_t Add(const std::vector<std::u16string>& inputs);
  void SetQuerying(std::size_t row);
  void SetResolved(std::size_t row, Resolved resolved);
  /// Failed rows back to waiting (their downloads forgotten); returns their indexes.
  std::vector<std::size_t> ResetFailed();
  /// Rows back to waiting, their downloads forgotten.
  void Reset(const std::vector<std::size_t>& rows);
  /// Removes the rows (indexes in any order); the others keep their order and ids.
  void Remove(std::vector<std::size_t> rows);
  /// The index of the row of that id, if it is still there.
  std::optional<std::size_t> Find(std::uint64_t id) const;
  /// Rows whose download is complete.
  std::vector<std::size_t> Finished() const;

  std::u16string Text(std::size_t row, int column) const;
  std::size_t CountIn(BatchRow::State state) const;
  /// Rows done (result or failure).
  std::size_t Done() const { return CountIn(BatchRow::State::Result) + CountIn(BatchRow::State::Failure); }

  /// The given rows' values of one column, one per line, rows without a value left out.
  std::u16string ColumnLines(const std::vector<std::size_t>& rows, int column) const;
  /// The given rows, every column, tab-separated, one row per line (tabs and line
  /// breaks inside a value become spaces).
  std::u16string TabSeparated(const std::vector<std::size_t>& rows) const;
  /// The URL of mirror 0 to 2 of each result row, one per line.
  std::u16string UrlLines(const std::vector<std::size_t>& rows, int mirror) const;
  /// One `resolve --json` line per resolved row (rows still waiting are left out), UTF-8.
  std::string JsonLines(const std::vector<std::size_t>& rows) const;

  /// One JSON line per row: its input, result or failure text, and its download (GID,
  /// checksum, last state), UTF-8. Rows waiting or querying are kept as waiting.
  std::string StoreLines() const;
  /// Appends rows read back from StoreLines text: at most maxRows; a line that is not a
  /// row is skipped and counted. Returns the first new row's index.
  std::size_t Restore(std::string_view lines, std::size_t maxRows, std::size_t* skipped = nullptr);

 private:
  std::vector<BatchRow> m_rows;
  std::uint64_t m_nextId = 1;
};

/// Where the batch rows are kept between runs: $XDG_STATE_HOME/vessa/batch.jsonl, by
/// default ~/.local/state/vessa/batch.jsonl.
std::string DefaultBatchStorePath();

/// Writes rows.StoreLines() to path with the atomic writer, making its folder (mode 0700)
/// when missing. Empty on success, else why not.
std::string SaveBatchRows(const BatchRows& rows, const std::string& path);

/// The bound on a store file read back.
inline constexpr std::size_t kMaxBatchStoreBytes = std::size_t{64} << 20;

/// Reads the rows of a store file into rows (a missing file is none). Empty on success,
/// else why not; a file past kMaxBatchStoreBytes is not read.
std::string LoadBatchRows(BatchRows& rows, const std::string& path, std::size_t maxRows,
                          std::size_t* skipped = nullptr);

}  // namespace vessa
