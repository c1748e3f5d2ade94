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

#include "adapters/aria2/ManagedAria2.h"
#include "app/BatchModel.h"
#include "app/BatchResolving.h"
#include "workflow/Resolver.h"
#include "workflow/Settings.h"

class QAction;
class QCheckBox;
class QMenu;
class QUrl;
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
  /// Rows resolve on jobs query lines at once. With a storePath the rows of the last run
  /// are read from it and the rows are kept there (see SaveBatchRows). Hand-offs go to
  /// engine; without one the window makes its own from its settings when first needed.
  /// A head start's rows follow the stored ones, on its resolver (jobs is then its own).
  explicit BatchWindow(Settings settings, int jobs = 8, QWidget* parent = nullptr, std::string storePath = {},
                       std::shared_ptr<Aria2Engine> engine = nullptr, BatchHeadStart head = {});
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
  /// Hands the chosen result rows' chosen mirror to aria2 in one multicall. Rows aria2
  /// holds or may hold are never sent again: when some are among them, Confirm asks
  /// whether to send the others.
  void HandOff();
  void HandOffRows(std::vector<std::size_t> rows);
  /// Removes the rows (their downloads stay with aria2); RemoveSelected the selected ones.
  void RemoveRows(const std::vector<std::size_t>& rows);
  void RemoveSelected();
  /// Removes the rows whose download is complete.
  void ClearFinished();
  /// Asks a failed row again, or hands a failed download off again.
  void Retry(const std::vector<std::size_t>& rows);
  /// The folder of a row's download, or its file, through the desktop (OpenUrl).
  void OpenFolder(std::size_t row);
  void OpenFile(std::size_t row);
  /// The rows' menu, for the rows selected (built afresh each time; owned by the caller).
  QMenu* RowMenu();
  /// Writes the rows to the store now; false with the reason in the status line.
  bool SaveStore();
  void SetClipboardWatch(bool on);
  /// The mirror for save and hand-off: 0 telecom, 1 netcom, 2 backup, kAllMirrors all (the
  /// default; saved URLs are then telecom's).
  int Mirror() const;

  /// The line under the table: what the latest command did or why it failed.
  QString StatusText() const;
  /// Called when every row is done (after each batch of additions).
  std::function<void()> AllDone;
  /// Test hooks: the question before a hand-off that leaves rows out (default a message
  /// box), opening a local file URL (QDesktopServices), and the desktop notification once
  /// a batch's downloads end (freedesktop Notifications over D-Bus, where a server is).
  std::function<bool(const QString& question)> Confirm;
  std::function<void(const QUrl& url)> OpenUrl;
  std::function<void(const QString& text)> Notify;

  QTableView* Table = nullptr;
  QProgressBar* Progress = nullptr;
  QLabel* Count = nullptr;
  QLabel* Downloads = nullptr;  ///< DownloadSummary
  QLabel* Status = nullptr;
  QComboBox* ColumnBox = nullptr;
  QComboBox* MirrorBox = nullptr;
  QCheckBox* WatchBox = nullptr;
  QPushButton *PasteButton = nullptr, *RetryButton = nullptr, *CopyColumnButton = nullptr,
              *CopyRowsButton = nullptr, *SaveButton = nullptr, *SendButton = nullptr,
              *RemoveButton = nullptr, *ClearButton = nullptr;
  QAction *CopyAction = nullptr, *OpenFolderAction = nullptr, *OpenFileAction = nullptr,
          *RetryAction = nullptr, *RemoveAction = nullptr;

  /// The bound on text taken at once (a paste, a file).
  static constexpr std::size_t kMaxText = std::size_t{16} << 20;
  /// The bound on rows in one window.
  static constexpr std::size_t kMaxRows = 100000;
  /// Download states are asked for at most this often.
  static constexpr int kPollMs = 500;
  /// While rows resolve, the table and the count are redrawn at most this often.
  static constexpr int kRefreshMs = 50;

 private:
  void BuildTable();
  void BuildCommands();
  void BuildLayout();
  void ConnectCommands();
  void RestoreStore();
  void StartPolling();
  /// The worker for aria2's exchanges, made on first use with the engine.
  BatchDownloads& Aria2Worker();
  void Submit(std::size_t row);
  /// How many of so many inputs fit in the window; the status line tells of the others.
  std::size_t RoomFor(std::size_t inputs);
  /// Rows for the head start's inputs, the jobs it submitted.
  void AddStarted(const std::vector<std::u16string>& inputs);
  void Drain();
  void UpdateCount();
  /// Tells the view the rows changed since the last time, and updates the count.
  void Refresh();
  void Poll();
  void PasteFromClipboard();
  void ChooseFileAndSave();
  void SetStatus(const QString& text);

  Settings m_settings;
  BatchModel* m_model = nullptr;
  std::vector<std::uint64_t> m_jobRow;  ///< the row id of each job submitted to the resolver
  std::string m_storePath;
  QTimer m_save;                 ///< a store write shortly after changes, not one per change
  bool m_notifyPending = false;  ///< downloads handed off whose end is not yet told
  QTimer m_refresh;              ///< the next Refresh while results come in
  /// The workers; what they report is taken over by Drain on the GUI thread.
  std::unique_ptr<BatchResolving> m_resolving;
  std::shared_ptr<Aria2Engine> m_engine;
  std::unique_ptr<BatchDownloads> m_downloads;
  BatchClipboardWatch* m_watch = nullptr;
  QTimer m_poll;
  bool m_pollInFlight = false;
};

/// Opens the batch window for the main window: when two or more links are pasted or
/// dropped there, and for `vessa --batch`.
class BatchLauncher {
 public:
  /// storePath: where the batch window keeps its rows (empty: nowhere).
  explicit BatchLauncher(Settings settings, std::string storePath = {})
      : m_settings(std::move(settings)), m_storePath(std::move(storePath)) {}
  /// The batch window, made and shown on first use, raised after.
  BatchWindow& Open();
  /// Open with the rows of the text; a window made for them shows with them, laid out once.
  BatchWindow& OpenWith(std::u16string_view text);
  /// Open with rows already resolving (StartBatch with kJobs), as OpenWith.
  BatchWindow& OpenWith(BatchHeadStart head);
  /// The query lines of a batch window.
  static constexpr int kJobs = 8;
  /// Settings saved while running: a batch window opened later takes them; one that is
  /// open keeps the settings it started with (its rows are under way on them).
  void SetSettings(Settings settings);
  /// The engine windows opened from now on hand off to.
  void SetEngine(std::shared_ptr<Aria2Engine> engine) { m_engine = std::move(engine); }
  /// The main window offers multi-link text to the batch window.
  void Attach(frmVessa& window);
  BatchWindow* Window() const { return m_window.get(); }

 private:
  BatchWindow& Made(BatchHeadStart head = {});
  Settings m_settings;
  std::string m_storePath;
  std::unique_ptr<BatchWindow> m_window;
  std::shared_ptr<Aria2Engine> m_engine;
};

/// For measurements: once every row is done, prints the rows, the elapsed time and the GUI
/// thread's longest stall (a 10 ms timer's lateness), then calls finish.
void ReportWhenDone(BatchWindow& window, std::function<void()> finish);

}  // namespace vessa
