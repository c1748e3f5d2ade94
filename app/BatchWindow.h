// The batch window: many links at once on the resolver, a few at a time, with copy, save,
// hand-off of all to aria2, download progress and clipboard watch.
#pragma once

#include <QTimer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/BatchModel.h"
#include "workflow/Resolver.h"
#include "workflow/Settings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;

namespace vessa {

class BatchClipboardWatch;
class BatchDownloads;
class frmVessa;

class BatchWindow : public QWidget {
 public:
  /// Rows resolve on jobs query lines at once.
  explicit BatchWindow(Settings settings, int jobs = 8, QWidget* parent = nullptr);
  /// Ends the queries under way promptly and drops the waiting ones.
  ~BatchWindow() override;

  /// Adds a row for each share link and bare pick code of the text (FindLinks) and
  /// starts them.
  void AddText(std::u16string_view text);
  void AddInputs(const std::vector<std::u16string>& inputs);
  const BatchRows& Rows() const { return m_model->Rows(); }

  /// The selected rows, or every row when none is selected, in row order.
  std::vector<std::size_t> ChosenRows() const;
  void RetryFailed();
  /// The chosen rows' values of one column, one per line, on the clipboard.
  void CopyColumn(int column);
  /// The chosen rows as tab-separated lines on the clipboard.
  void CopyRows();
  enum class SaveFormat { UrlLines, JsonLines };
  /// Writes the chosen rows: the chosen mirror's URLs, or `resolve --json` lines. False
  /// with the reason in the status line when the file cannot be written.
  bool SaveTo(const QString& path, SaveFormat format);
  /// Hands the chosen result rows' chosen mirror to aria2 in one multicall.
  void HandOff();
  void SetClipboardWatch(bool on);
  /// The mirror for save and hand-off: 0 telecom, 1 netcom, 2 backup.
  int Mirror() const;

  /// The line under the table: what the latest command did or why it failed.
  QString StatusText() const;
  /// Called when every row is done (after each batch of additions).
  std::function<void()> AllDone;

  QTableView* Table = nullptr;
  QProgressBar* Progress = nullptr;
  QLabel* Count = nullptr;
  QLabel* Status = nullptr;
  QComboBox* ColumnBox = nullptr;
  QComboBox* MirrorBox = nullptr;
  QCheckBox* WatchBox = nullptr;
  QPushButton *PasteButton = nullptr, *RetryButton = nullptr, *CopyColumnButton = nullptr,
              *CopyRowsButton = nullptr, *SaveButton = nullptr, *SendButton = nullptr;

  /// The bound on text taken at once (a paste, a file).
  static constexpr std::size_t kMaxText = std::size_t{16} << 20;
  /// The bound on rows in one window.
  static constexpr std::size_t kMaxRows = 100000;
  /// Download states are asked for at most this often.
  static constexpr int kPollMs = 500;

 private:
  void Submit(std::size_t row);
  void PostDrainLocked();
  void Drain();
  void UpdateCount();
  void Poll();
  void PasteFromClipboard();
  void ChooseFileAndSave();
  void SetStatus(const QString& text);

  Settings m_settings;
  std::atomic<bool> m_cancel{false};
  BatchModel* m_model = nullptr;
  std::vector<std::size_t> m_jobRow;  ///< the row of each job submitted to the resolver
  // What the workers report, taken over by Drain on the GUI thread.
  std::mutex m_inboxMutex;
  std::vector<std::size_t> m_startedIn;
  std::vector<Resolved> m_doneIn;
  bool m_drainPosted = false;
  std::unique_ptr<Resolver> m_resolver;
  std::unique_ptr<BatchDownloads> m_downloads;
  BatchClipboardWatch* m_watch = nullptr;
  QTimer m_poll;
  bool m_pollInFlight = false;
};

/// Opens the batch window for the main window: when two or more links are pasted or
/// dropped there, and for `vessa --batch`.
class BatchLauncher {
 public:
  explicit BatchLauncher(Settings settings) : m_settings(std::move(settings)) {}
  /// The batch window, made and shown on first use, raised after.
  BatchWindow& Open();
  void OpenWith(std::u16string_view text);
  /// Settings saved while running: a batch window opened later takes them; one that is
  /// open keeps the settings it started with (its rows are under way on them).
  void SetSettings(Settings settings);
  /// The main window offers multi-link text to the batch window.
  void Attach(frmVessa& window);
  BatchWindow* Window() const { return m_window.get(); }

 private:
  Settings m_settings;
  std::unique_ptr<BatchWindow> m_window;
};

/// For measurements: once every row is done, prints the rows, the elapsed time and the GUI
/// thread's longest stall (a 10 ms timer's lateness), then calls finish.
void ReportWhenDone(BatchWindow& window, std::function<void()> finish);

}  // namespace vessa
