// BatchDownloads: a worker thread for aria2's exchanges.
#include "app/BatchDownloads.h"

#include <QCoreApplication>
#include <QLocale>
#include <stdexcept>

#include "forms/Forms.h"

namespace vessa {

namespace {

// Puts aria2's answers into words for the batch table and runs the exchanges with aria2 on one
// worker thread. AddAll and StatusAll queue a job through Post; Work takes the jobs in order, and
// each sends its result back to this object's thread as a queued call. KindOf sorts a row's
// download into an outcome, which the summary and the closing text count. The queue, the pending
// count and the stop flag are shared between the threads under m_mutex.
QString Speed(std::int64_t bytesPerSecond) {
  return QLocale::c().formattedDataSize(bytesPerSecond, 1, QLocale::DataSizeSIFormat) + "/s";
}

// Minutes are padded only when hours stand before them: 42 gives 0:42 and 3725 gives 1:02:05.
QString Eta(std::int64_t seconds) {
  const std::int64_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
  QString mmss = QString("%1:%2").arg(m).arg(s, 2, 10, QChar('0'));
  return h ? QString("%1:%2").arg(h).arg(mmss.rightJustified(5, '0')) : mmss;
}

QString Downloading(const Aria2Status& s) {
  // Without a known total there is no share or time left to work out, and the divisions below
  // would have a zero divisor.
  if (s.TotalLength <= 0)
    return QCoreApplication::translate("BatchWindow", "下载中 · %1").arg(Speed(s.DownloadSpeed));
  // The clamp keeps the remainder from going negative. For sizes where done * 100 would overflow,
  // the total is divided by 100 instead; being at least as large as done, it cannot give a zero
  // divisor there.
  const std::int64_t done = std::min(s.CompletedLength, s.TotalLength);
  // In whole numbers: a share in floating point reads 29 of 100 as 28.
  const std::int64_t percent =
      done <= INT64_MAX / 100 ? done * 100 / s.TotalLength : done / (s.TotalLength / 100);
  if (s.DownloadSpeed <= 0)
    return QCoreApplication::translate("BatchWindow", "下载中 %1 % · %2").arg(percent).arg(Speed(0));
  // Rounded up, so 0:00 appears only when nothing is left: 10 bytes at 4 per second give (10 + 3)
  // / 4 = 3 seconds.
  const std::int64_t left = (s.TotalLength - done + s.DownloadSpeed - 1) / s.DownloadSpeed;
  return QCoreApplication::translate("BatchWindow", "下载中 %1 % · %2 · 剩余 %3")
      .arg(percent)
      .arg(Speed(s.DownloadSpeed))
      .arg(Eta(left));
}

}  // namespace

FetchKind KindOf(const BatchRow& row) {
  using S = Aria2Status::State;
  if (row.AnswerLost) return FetchKind::Unknown;
  // Without a GID, a hand-off text on a row that is not being sent counts as a failure; no text,
  // or a hand-off under way, counts as no download.
  if (row.Gid.empty()) return row.Download.empty() || row.Sending ? FetchKind::None : FetchKind::Failed;
  // Tested before row.Fetch is read, which holds no answer from aria2 yet.
  if (!row.FetchKnown) return FetchKind::Downloading;
  if (row.Fetch.Lost || row.Fetch.Status == S::Unknown) return FetchKind::Unknown;
  switch (row.Fetch.Status) {
    case S::Complete: return FetchKind::Done;
    case S::Error:
    case S::Removed: return FetchKind::Failed;
    // Waiting and paused downloads count as downloading too, since they have not ended.
    default: return FetchKind::Downloading;
  }
}

QString ColumnTitle(int column) {
  switch (column) {
    case BatchRows::Input: return QCoreApplication::translate("BatchWindow", "输入");
    case BatchRows::State: return QCoreApplication::translate("BatchWindow", "状态");
    case BatchRows::FileName: return QCoreApplication::translate("BatchWindow", "文件名");
    case BatchRows::Sha1: return QStringLiteral("SHA1");
    case BatchRows::TelecomUrl: return QCoreApplication::translate("BatchWindow", "电信链接");
    case BatchRows::NetcomUrl: return QCoreApplication::translate("BatchWindow", "网通链接");
    case BatchRows::BackupUrl: return QCoreApplication::translate("BatchWindow", "备份链接");
    case BatchRows::Download: return QCoreApplication::translate("BatchWindow", "下载");
    default: return {};
  }
}

QString RowStateText(const BatchRow& row) {
  switch (row.Status) {
    case BatchRow::State::Waiting: return QCoreApplication::translate("BatchWindow", "等待中");
    case BatchRow::State::Querying: return QCoreApplication::translate("BatchWindow", "查询中");
    case BatchRow::State::Result: return QCoreApplication::translate("BatchWindow", "已解析");
    case BatchRow::State::Failure:
      return QCoreApplication::translate("BatchWindow", "失败：%1").arg(forms::ToQString(row.Failure));
  }
  return {};
}

QString DownloadStateText(const BatchRow& row) {
  using S = Aria2Status::State;
  const QString unknown = QCoreApplication::translate("Messages", "未知——请查看 aria2");
  if (row.AnswerLost) return unknown;
  // The hand-off's text stands until aria2's first status is known; from then on the status
  // decides.
  if (row.Gid.empty() || !row.FetchKnown) return forms::ToQString(row.Download);
  const Aria2Status& s = row.Fetch;
  if (s.Lost) return unknown;
  switch (s.Status) {
    case S::Waiting: return QCoreApplication::translate("BatchWindow", "等待下载");
    case S::Paused: return QCoreApplication::translate("BatchWindow", "已暂停");
    case S::Removed: return QCoreApplication::translate("BatchWindow", "已移除");
    case S::Active: return Downloading(s);
    case S::Complete:
      return s.Sha1Verified ? QCoreApplication::translate("BatchWindow", "完成，SHA1 已校验")
                            : QCoreApplication::translate("BatchWindow", "完成，未校验");
    case S::Error: {
      // aria2 leaves the message empty for some failures; its code then says what happened.
      QString why = !s.ErrorMessage.empty() ? QString::fromStdString(s.ErrorMessage)
                    : s.ErrorCode == "32"
                        ? QCoreApplication::translate("BatchWindow", "SHA1 不符（aria2 错误 32）")
                        : QCoreApplication::translate("BatchWindow", "aria2 错误 %1")
                              .arg(QString::fromStdString(s.ErrorCode));
      return QCoreApplication::translate("BatchWindow", "下载失败：%1").arg(why);
    }
    case S::Unknown: break;
  }
  return unknown;  // aria2 no longer knows the GID
}

QString DownloadSummary(const BatchRows& rows) {
  std::size_t done = 0, failed = 0, downloading = 0;
  for (std::size_t i = 0; i < rows.Size(); ++i) switch (KindOf(rows[i])) {
      case FetchKind::Done: ++done; break;
      case FetchKind::Failed:
      // An unknown outcome is counted as failed, since the summary has no number of its own for
      // it.
      case FetchKind::Unknown: ++failed; break;
      case FetchKind::Downloading: ++downloading; break;
      case FetchKind::None: break;
    }
  if (!done && !failed && !downloading) return {};
  return QCoreApplication::translate("BatchWindow", "%1 个完成 · %2 个失败 · %3 个下载中")
      .arg(done)
      .arg(failed)
      .arg(downloading);
}

QString DownloadsEndedText(const BatchRows& rows) {
  std::size_t done = 0, failed = 0;
  for (std::size_t i = 0; i < rows.Size(); ++i) {
    FetchKind kind = KindOf(rows[i]);
    // Each comparison adds 0 or 1. Unknown counts as failed, as in DownloadSummary, so both texts
    // agree on the same rows.
    done += kind == FetchKind::Done;
    failed += kind == FetchKind::Failed || kind == FetchKind::Unknown;
  }
  return QCoreApplication::translate("BatchWindow", "下载结束：%1 个完成，%2 个失败").arg(done).arg(failed);
}

namespace {

// An exception out of an exchange (no memory, a fault in a reader) ends that exchange with
// its text: one escaping the worker thread would end the program.
template <class Work>
std::string Guarded(Work&& work) {
  // An empty result means success, so both handlers must return some text; the callers test only
  // for emptiness.
  try {
    work();
    return {};
  } catch (const std::exception& e) {
    return std::string("the exchange with aria2 failed: ") + e.what();
  } catch (...) {
    return "the exchange with aria2 failed";
  }
}

}  // namespace

BatchDownloads::BatchDownloads(std::shared_ptr<Aria2Engine> engine, QObject* parent)
    : QObject(parent), m_engine(std::move(engine)) {
  // Started in the body, once all members are built, because Work uses the mutex, the queue and
  // the condition variable at once.
  m_thread = std::thread([this] { Work(); });
}

std::optional<Aria2Endpoint> BatchDownloads::Endpoint(std::string& error) {
  // The cancel also ends the wait for a managed aria2 being started.
  std::optional<Aria2Endpoint> endpoint = m_engine->Endpoint(error, m_cancel);
  // Exchanges made with this endpoint carry the same cancel, which lets the destructor end them.
  if (endpoint) endpoint->cancel = m_cancel;
  return endpoint;
}

BatchDownloads::~BatchDownloads() {
  {
    std::lock_guard lock(m_mutex);
    // Set under the mutex, so the worker cannot miss it between testing its condition and falling
    // asleep.
    m_stopping = true;
    // The done callbacks of dropped jobs are never called.
    m_jobs.clear();
  }
  m_wake.notify_all();
  // The exchange under way ends at once instead of at its time-out, so the join is short.
  m_cancel->Cancel();
  m_thread.join();
  // Results posted to this object and not yet delivered go with it.
}

bool BatchDownloads::Busy() const {
  std::lock_guard lock(m_mutex);
  // Counts the running job as well, which is no longer in m_jobs. Work lowers it only after the
  // job has posted its result, so Busy can still be true when done runs.
  return m_pending > 0;
}

void BatchDownloads::AddAll(std::vector<Aria2Task> tasks, AddedFn done) {
  Post([this, tasks = std::move(tasks), done = std::move(done)] {
    std::string error;
    std::vector<Aria2Added> added;
    std::optional<Aria2Endpoint> endpoint;
    if (std::string fault = Guarded([&] {
          // With no endpoint nothing was sent, so each task gets NotSent and the reason.
          if (!(endpoint = Endpoint(error)))
            return added.assign(tasks.size(), {Aria2Added::Fate::NotSent, {}, error});
          added = Aria2AddAll(*endpoint, tasks, error);
          m_engine->Added();
        });
        !fault.empty()) {
      error = fault;
      // The fault may have come after aria2 took some of the tasks, so their fate is Unknown
      // rather than NotSent.
      added.assign(tasks.size(), Aria2Added{Aria2Added::Fate::Unknown, {}, fault});
    }
    // Queued on this object, so done runs in the object's thread and not on the worker.
    QMetaObject::invokeMethod(
        this, [done, added = std::move(added), error] { done(added, error); }, Qt::QueuedConnection);
  });
}

void BatchDownloads::StatusAll(std::vector<std::string> gids, std::vector<bool> checkSha1, StatusFn done) {
  Post([this, gids = std::move(gids), checkSha1 = std::move(checkSha1), done = std::move(done)] {
    std::string error;
    std::vector<Aria2Status> status;
    if (std::string fault = Guarded([&] {
          std::optional<Aria2Endpoint> endpoint = Endpoint(error);
          // Raised so that a missing endpoint takes the same path as a fault, giving each GID a
          // Lost entry with the text.
          if (!endpoint) throw std::runtime_error(error);
          status = Aria2StatusAll(*endpoint, gids, error, 3000, checkSha1);
        });
        !fault.empty()) {
      error = fault;
      // Replaces whatever was there with one entry per GID, in the order of gids.
      status.assign(gids.size(), Aria2Status{});
      for (std::size_t i = 0; i < gids.size(); ++i) {
        status[i].Gid = gids[i];
        status[i].ErrorMessage = fault;
        status[i].Lost = true;
      }
    }
    QMetaObject::invokeMethod(
        this, [done, status = std::move(status), error] { done(status, error); }, Qt::QueuedConnection);
  });
}

void BatchDownloads::Post(std::function<void()> job) {
  {
    std::lock_guard lock(m_mutex);
    m_jobs.push_back(std::move(job));
    // Raised under the same lock as the push, so Busy never sees a queued job uncounted.
    ++m_pending;
  }
  m_wake.notify_one();
}

void BatchDownloads::Work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(m_mutex);
      // The condition is tested before sleeping, so a job posted earlier is not missed, and a
      // wake-up without cause goes back to waiting.
      m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
      // Stopping wins over jobs still in the queue.
      if (m_stopping) return;
      // Moved out so that the job runs without the mutex; Post and Busy then need not wait for an
      // exchange to finish.
      job = std::move(m_jobs.front());
      m_jobs.pop_front();
    }
    (void)Guarded(job);  // a job reports its own failures; this keeps the thread alive
    std::lock_guard lock(m_mutex);
    --m_pending;
  }
}

}  // namespace vessa
