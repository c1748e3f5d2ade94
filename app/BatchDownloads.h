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

namespace vessa {

class BatchDownloads : public QObject {
 public:
  explicit BatchDownloads(Aria2Endpoint endpoint, QObject* parent = nullptr);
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

  Aria2Endpoint m_endpoint;
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_jobs;
  int m_pending = 0;  ///< queued or running; touched under m_mutex
  bool m_stopping = false;
  std::thread m_thread;
};

}  // namespace vessa
