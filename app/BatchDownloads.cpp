// BatchDownloads: a worker thread for aria2's exchanges.
#include "app/BatchDownloads.h"

namespace vessa {

namespace {

// An exception out of an exchange (no memory, a fault in a reader) ends that exchange with
// its text: one escaping the worker thread would end the program.
template <class Work>
std::string Guarded(Work&& work) {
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

BatchDownloads::BatchDownloads(Aria2Endpoint endpoint, QObject* parent)
    : QObject(parent), m_endpoint(std::move(endpoint)) {
  m_endpoint.cancel = std::make_shared<Aria2Cancel>();
  m_thread = std::thread([this] { Work(); });
}

BatchDownloads::~BatchDownloads() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
    m_jobs.clear();
  }
  m_wake.notify_all();
  // The exchange under way ends at once instead of at its time-out, so the join is short.
  m_endpoint.cancel->Cancel();
  m_thread.join();
  // Results posted to this object and not yet delivered go with it.
}

bool BatchDownloads::Busy() const {
  std::lock_guard lock(m_mutex);
  return m_pending > 0;
}

void BatchDownloads::AddAll(std::vector<Aria2Task> tasks, AddedFn done) {
  Post([this, tasks = std::move(tasks), done = std::move(done)] {
    std::string error;
    std::vector<Aria2Added> added;
    if (std::string fault = Guarded([&] { added = Aria2AddAll(m_endpoint, tasks, error); }); !fault.empty()) {
      error = fault;
      added.assign(tasks.size(), Aria2Added{Aria2Added::Fate::Unknown, {}, fault});
    }
    QMetaObject::invokeMethod(
        this, [done, added = std::move(added), error] { done(added, error); }, Qt::QueuedConnection);
  });
}

void BatchDownloads::StatusAll(std::vector<std::string> gids, std::vector<bool> checkSha1, StatusFn done) {
  Post([this, gids = std::move(gids), checkSha1 = std::move(checkSha1), done = std::move(done)] {
    std::string error;
    std::vector<Aria2Status> status;
    if (std::string fault =
            Guarded([&] { status = Aria2StatusAll(m_endpoint, gids, error, 3000, checkSha1); });
        !fault.empty()) {
      error = fault;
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
    ++m_pending;
  }
  m_wake.notify_one();
}

void BatchDownloads::Work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(m_mutex);
      m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
      if (m_stopping) return;
      job = std::move(m_jobs.front());
      m_jobs.pop_front();
    }
    (void)Guarded(job);  // a job reports its own failures; this keeps the thread alive
    std::lock_guard lock(m_mutex);
    --m_pending;
  }
}

}  // namespace vessa
