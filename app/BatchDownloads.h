// The batch window's talk with aria2 off the GUI thread: hand-offs and status polls run
// one at a time on a thread of their own; their results come back on the GUI thread.
#pragma once

#include <QObject>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "adapters/aria2/Aria2Downloads.h"
#include "adapters/aria2/ManagedAria2.h"
#include "workflow/BatchRows.h"

class QString;

namespace vessa {

/// What became of a row's download, for colours and counts.
enum class FetchKind { None, Downloading, Done, Failed, Unknown };
FetchKind KindOf(const BatchRow& row);

/// A column's title in the window's language.
QString ColumnTitle(int column);
/// A row's resolving state in the window's language: waiting, querying, "resolved",
/// "failed: " and the row's failure text.
QString RowStateText(const BatchRow& row);
/// A row's download in the window's language, from aria2's last state of it: "downloading
/// 35 % · 2.1 MB/s · 0:42 left", "done, SHA1 verified" (aria2 verified it), "done, not
/// verified", "download failed: …", "unknown — check aria2" (its exchange failed, or aria2
/// no longer knows the GID); else the hand-off's own text.
QString DownloadStateText(const BatchRow& row);
/// "12 done · 2 failed · 3 downloading" of the rows' downloads; empty when none.
QString DownloadSummary(const BatchRows& rows);
/// The notification of a batch whose downloads ended: its title and body.
QString DownloadsEndedText(const BatchRows& rows);

class BatchDownloads : public QObject {
 public:
  /// The exchanges go to the engine's endpoint of the moment: a managed aria2 is started
  /// (or restarted) on the worker thread, never on the GUI thread.
  explicit BatchDownloads(std::shared_ptr<Aria2Engine> engine, QObject* parent = nullptr);
  /// Cancels the exchange under way and waits the moment it takes to end; drops the others.
  ~BatchDownloads() override;

  using AddedFn = std::function<void(std::vector<Aria2Added>, std::string error)>;
  using StatusFn = std::function<void(std::vector<Aria2Status>, std::string error)>;

  /// Aria2AddAll, one entry per task; done runs on the GUI thread.
  void AddAll(std::vector<Aria2Task> tasks, AddedFn done);
  /// Aria2StatusAll, one entry per GID; done runs on the GUI thread.
  void StatusAll(std::vector<std::string> gids, std::vector<bool> checkSha1, StatusFn done);
  /// Whether an exchange is queued or under way.
  bool Busy() const;

 private:
  void Post(std::function<void()> job);
  void Work();

  /// The endpoint to talk to now, with this object's cancel; nullopt with error set.
  std::optional<Aria2Endpoint> Endpoint(std::string& error);

  std::shared_ptr<Aria2Engine> m_engine;
  std::shared_ptr<Aria2Cancel> m_cancel = std::make_shared<Aria2Cancel>();
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_jobs;
  int m_pending = 0;  ///< queued or running; touched under m_mutex
  bool m_stopping = false;
  std::thread m_thread;
};

}  // namespace vessa
