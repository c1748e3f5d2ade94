// LoopbackServer on cpp-httplib, and the request's path.
#include "demo/DemoHttp.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/internet/ListenBacklog.h"

namespace vessa::demo {

namespace {

// Runs each connection on a thread of its own, up to a bound; past it connections wait
// for a free thread. (A fixed pool would let idle keep-alive clients hold every worker
// until their keep-alive time-out, stalling the rest.)
class ConnectionThreads final : public httplib::TaskQueue {
 public:
  static constexpr std::size_t kMaxThreads = 256;

  void enqueue(std::function<void()> fn) override {
    std::lock_guard lock(m_mutex);
    m_jobs.push_back(std::move(fn));
    if (m_jobs.size() > m_idle && m_running < kMaxThreads) {
      ++m_running;
      std::thread([this] { Work(); }).detach();
    } else {
      m_ready.notify_one();
    }
  }

  // Waits until every connection has been served and every thread has left.
  void shutdown() override {
    std::unique_lock lock(m_mutex);
    m_stopping = true;
    m_ready.notify_all();
    m_done.wait(lock, [&] { return m_running == 0; });
  }

 private:
  void Work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
      if (m_jobs.empty()) {
        // Linger briefly for the next connection rather than start a thread per one.
        ++m_idle;
        bool more =
            m_ready.wait_for(lock, std::chrono::seconds(1), [&] { return !m_jobs.empty() || m_stopping; });
        --m_idle;
        if (!more || m_jobs.empty()) break;
      }
      std::function<void()> fn = std::move(m_jobs.front());
      m_jobs.pop_front();
      lock.unlock();
      fn();
      lock.lock();
    }
    --m_running;
    m_done.notify_all();  // under the lock: shutdown cannot return (and destroy this) before
  }

  std::mutex m_mutex;
  std::condition_variable m_ready, m_done;
  std::deque<std::function<void()>> m_jobs;
  std::size_t m_running = 0, m_idle = 0;
  bool m_stopping = false;
};

}  // namespace

LoopbackServer::LoopbackServer(Handler handler) {
  m_server.new_task_queue = [] { return new ConnectionThreads; };
  m_server.set_keep_alive_max_count(1u << 20);
  m_server.set_keep_alive_timeout(2);
  // Headers and body go out in separate writes; without this the body waits for the
  // client's delayed acknowledgement (about 40 ms a reply).
  m_server.set_tcp_nodelay(true);
  m_server.Get(".*", std::move(handler));
}

LoopbackServer::~LoopbackServer() {
  Stop();
}

bool LoopbackServer::Start(const std::string& host, int port) {
  if (m_thread.joinable()) return false;
  int bound = port == 0 ? m_server.bind_to_any_port(host) : (m_server.bind_to_port(host, port) ? port : -1);
  if (bound <= 0) return false;
  m_host = host;
  m_port = bound;
  // The library listens with a backlog of 5: a burst of new clients would overflow it,
  // each connection past it waiting for the client's SYN retransmit (a second or more).
  WidenListenBacklog(bound);
  m_thread = std::thread([this] { m_server.listen_after_bind(); });
  // A stop before the loop runs would be lost; wait for it (connections queue meanwhile).
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!m_server.is_running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

void LoopbackServer::Stop() {
  if (!m_thread.joinable()) return;
  m_server.stop();
  m_thread.join();
}

std::string LoopbackServer::BaseUrl() const {
  return "http://" + m_host + ":" + std::to_string(m_port);
}

std::string RequestPath(const httplib::Request& request) {
  std::string path = request.path;
  if (path.starts_with("http://")) {
    auto slash = path.find('/', 7);
    path = slash == std::string::npos ? "/" : path.substr(slash);
  }
  return path;
}

}  // namespace vessa::demo
