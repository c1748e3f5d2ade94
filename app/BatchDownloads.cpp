// BatchDownloads: a worker thread for aria2's exchanges.
#include "app/BatchDownloads.h"

namespace vessa {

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
    std::vector<Aria2Added> added = Aria2AddAll(m_endpoint, tasks, error);
    QMetaObject::invokeMethod(
        this, [done, added = std::move(added), error] { done(added, error); }, Qt::QueuedConnection);
  });
}

void BatchDownloads::StatusAll(std::vector<std::string> gids, StatusFn done) {
  Post([this, gids = std::move(gids), done = std::move(done)] {
    std::string error;
    std::vector<Aria2Status> status = Aria2StatusAll(m_endpoint, gids, error);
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
    job();
    std::lock_guard lock(m_mutex);
    --m_pending;
  }
}

}  // namespace vessa
