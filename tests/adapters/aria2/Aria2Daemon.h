// A real aria2c for tests: started on a free loopback port with an RPC secret, stopped
// at the end, and the downloads it knows; and an endpoint that never answers properly.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "adapters/aria2/Aria2Agent.h"
#include "json/JSON.h"

namespace vessa::testing {

inline int FreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  close(fd);
  return port;
}

// aria2c cannot be told to pick its own port, so the test picks a free one and retries
// when another process takes it first. Tasks point at a closed port, so nothing downloads.
class Aria2Daemon {
 public:
  static constexpr const char* kSecret = "s3cret:with/odd&chars";

  /// Starts aria2c with the options of extra besides the test's own (e.g. "--pause=true").
  bool Start(const std::vector<std::string>& extra = {}) {
    m_dir = std::filesystem::temp_directory_path() / ("vessa-aria2-" + std::to_string(getpid()));
    std::filesystem::create_directories(m_dir);
    for (int attempt = 0; attempt < 5; ++attempt) {
      int port = FreeLoopbackPort();
      if (port == 0) continue;
      m_pid = fork();
      if (m_pid == 0) {
        std::string portArg = "--rpc-listen-port=" + std::to_string(port);
        std::string secretArg = std::string("--rpc-secret=") + kSecret;
        std::string dirArg = "--dir=" + m_dir.string();
        std::vector<std::string> args = {
            "aria2c", "--no-conf", "--quiet", "--enable-rpc",  "--rpc-listen-all=false",
            portArg,  secretArg,   dirArg,    "--disable-ipv6"};
        args.insert(args.end(), extra.begin(), extra.end());
        // aria2c itself follows the proxy variables a test may set for its own calls.
        for (const char* name : {"http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"})
          unsetenv(name);
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        execvp("aria2c", argv.data());
        _exit(127);
      }
      m_endpoint = {"http://127.0.0.1:" + std::to_string(port) + "/jsonrpc", kSecret};
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) break;  // exited: port taken, try another
        if (Aria2Call(m_endpoint, "aria2.getVersion", "", 1000).ok) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      Stop();
    }
    return false;
  }
  void Stop() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
  }
  ~Aria2Daemon() {
    Stop();
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }
  const Aria2Endpoint& Endpoint() const { return m_endpoint; }

 private:
  pid_t m_pid = -1;
  std::filesystem::path m_dir;
  Aria2Endpoint m_endpoint;
};

// The proxy variables libcurl reads, pointed at a closed port for the object's life: an
// RPC call that followed them would fail (and carry the secret to a proxy).
class ClosedPortProxy {
 public:
  ClosedPortProxy() {
    for (const char* name : kNames) setenv(name, "http://127.0.0.1:9", 1);
  }
  ~ClosedPortProxy() {
    for (const char* name : kNames) unsetenv(name);
  }
  ClosedPortProxy(const ClosedPortProxy&) = delete;
  ClosedPortProxy& operator=(const ClosedPortProxy&) = delete;

 private:
  static constexpr const char* kNames[] = {"http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY",
                                           "all_proxy"};
};

// Every download aria2 knows, as GID -> first URI. A task to an unreachable address may
// already have failed and stopped by the time it is looked at, so all three lists count.
inline std::vector<std::pair<std::u16string, std::u16string>> KnownDownloads(const Aria2Endpoint& endpoint) {
  std::vector<std::pair<std::u16string, std::u16string>> out;
  for (auto [method, params] : {std::pair{"aria2.tellActive", R"([["gid", "files"]])"},
                                std::pair{"aria2.tellWaiting", R"([0, 1000, ["gid", "files"]])"},
                                std::pair{"aria2.tellStopped", R"([0, 1000, ["gid", "files"]])"}}) {
    Aria2Reply reply = Aria2Call(endpoint, method, params);
    EXPECT_TRUE(reply.ok) << method << ": " << reply.message;
    Collection* list = reply.result.AsCollection();
    if (!list) continue;
    for (const Value& item : *list) {
      Dictionary* d = item.AsDictionary();
      Dictionary* file = d->Item(u"files").AsCollection()->Item(1).AsDictionary();
      Dictionary* uri = file->Item(u"uris").AsCollection()->Item(1).AsDictionary();
      out.emplace_back(std::u16string(d->Item(u"gid").AsText()), std::u16string(uri->Item(u"uri").AsText()));
    }
  }
  return out;
}

// A loopback listener that takes connections and then either says nothing or answers
// with a body that never ends (until the client leaves, at most 64 MiB).
class MisbehavingEndpoint {
 public:
  explicit MisbehavingEndpoint(bool endless) {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_fd, 4) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return;
    m_port = ntohs(addr.sin_port);
    if (!endless) return;  // connections wait in the backlog, never answered
    m_thread = std::thread([this] {
      int client = ::accept(m_fd, nullptr, nullptr);
      if (client < 0) return;
      char request[4096];
      ::recv(client, request, sizeof request, 0);
      std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"result\":\"";
      std::string pad(64 * 1024, 'a');
      bool ok = ::send(client, head.data(), head.size(), MSG_NOSIGNAL) > 0;
      for (int i = 0; ok && i < 1024; ++i) ok = ::send(client, pad.data(), pad.size(), MSG_NOSIGNAL) > 0;
      ::close(client);
    });
  }
  ~MisbehavingEndpoint() {
    ::shutdown(m_fd, SHUT_RDWR);
    if (m_thread.joinable()) m_thread.join();
    ::close(m_fd);
  }
  Aria2Endpoint Endpoint() const { return {"http://127.0.0.1:" + std::to_string(m_port) + "/jsonrpc", "x"}; }
  int Port() const { return m_port; }
  /// Whether a client connected within timeoutMs (for the silent one: it waits unaccepted).
  bool Connected(int timeoutMs) const {
    pollfd p{m_fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) == 1;
  }

 private:
  int m_fd = -1;
  int m_port = 0;
  std::thread m_thread;
};

}  // namespace vessa::testing
