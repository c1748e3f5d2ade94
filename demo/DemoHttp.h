// The HTTP side of the demo service on cpp-httplib, for the demo service and for servers
// built on it: a loopback server, and the pages it answers besides the API.
#pragma once

#include <httplib.h>

#include <functional>
#include <string>
#include <thread>

namespace vessa::demo {

/// An HTTP server on loopback that serves each connection on a thread of its own (up to
/// a bound) and keeps connections alive.
class LoopbackServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  /// handler answers every GET.
  explicit LoopbackServer(Handler handler);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  /// Binds the address (port 0: a free port) and serves on background threads; false
  /// when the address cannot be bound or the server runs already.
  bool Start(const std::string& host, int port);
  /// Stops serving and waits for the connections to end; a handler still waiting must
  /// have been woken first.
  void Stop();

  int Port() const { return m_port; }
  const std::string& Host() const { return m_host; }
  /// "http://host:port"
  std::string BaseUrl() const;

 private:
  httplib::Server m_server;
  std::thread m_thread;
  std::string m_host;
  int m_port = 0;
};

/// The path of a request, also of one in the absolute form a proxy gets.
std::string RequestPath(const httplib::Request& request);

/// Answers a request that is not a pick-code query: the file of a demo URL, or 404 for any
/// other page; false, with response untouched, for a pick-code query.
bool AnswerPage(const httplib::Request& request, const std::string& path, httplib::Response& response);

}  // namespace vessa::demo
