// The HTTP layer on Windows keeps its own bounds against a loopback server of this test
// that stalls: the whole-send deadline, the cancel flag and the reply limit; and the POST
// built on it keeps them too.
#include <gtest/gtest.h>
#include <winsock2.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "platform/internet/HttpPost.h"
#include "platform/internet/WinInet.h"

namespace vessa {
namespace {

using namespace std::chrono;

// Answers every connection with `reply`, then keeps it open without a word more until
// the test ends.
class StallingServer {
 public:
  // Binding with port 0 lets the system pick a free port, which `getsockname` then reads back for
  // `Port()`. The socket listens before the thread starts, so a client may connect as soon as the
  // constructor returns.
  explicit StallingServer(std::string reply) : m_reply(std::move(reply)) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    m_listen = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int len = sizeof a;
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    listen(m_listen, 4);
    m_thread = std::thread([this] {
      for (;;) {
        SOCKET c = accept(m_listen, nullptr, nullptr);
        if (c == INVALID_SOCKET) return;
        Receive(c);
        // An empty reply sends nothing at all, which makes the server silent after it has taken
        // the request.
        if (!m_reply.empty()) send(c, m_reply.data(), static_cast<int>(m_reply.size()), 0);
        // The socket is kept rather than closed: a close would tell the client that the reply had
        // ended, and no stall would be left to test.
        m_clients.push_back(c);
      }
    });
  }
  // Closing the listener makes the blocked `accept` fail, which ends the thread. The join must
  // come before the loop, since the thread appends to `m_clients` without a lock.
  ~StallingServer() {
    closesocket(m_listen);
    m_thread.join();
    for (SOCKET c : m_clients) closesocket(c);
  }
  INTERNET_PORT Port() const { return m_port; }
  /// The last request received, its head and body.
  std::string LastRequest() const {
    std::lock_guard lock(m_mutex);
    return m_request;
  }

 private:
  // The request's head and as much of its body as its Content-Length gives.
  void Receive(SOCKET c) {
    std::string request;
    char buffer[4096];
    for (;;) {
      const std::size_t head = request.find("\r\n\r\n");
      if (head != std::string::npos) {
        const std::size_t length = request.find("Content-Length: ");
        // A head without the header gives `npos`, which is not below `head`, so no body is
        // awaited. The 16 skips "Content-Length: " itself; for a body of 10 bytes the loop goes on
        // until `head + 4 + 10` bytes are there, the 4 being the blank line's.
        const std::size_t want = length < head ? std::stoul(request.substr(length + 16)) : 0;
        if (request.size() >= head + 4 + want) break;
      }
      const int n = recv(c, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    // Taken only once the request is in, so that `LastRequest` never waits on a blocked `recv`.
    std::lock_guard lock(m_mutex);
    m_request = std::move(request);
  }

  mutable std::mutex m_mutex;
  std::string m_request;
  std::string m_reply;
  SOCKET m_listen;
  INTERNET_PORT m_port = 0;
  std::vector<SOCKET> m_clients;
  std::thread m_thread;
};

struct Query {
  HINTERNET session, connect, request;
  explicit Query(INTERNET_PORT port) {
    session = InternetOpenA("t", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    connect = InternetConnectA(session, "127.0.0.1", port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    request = HttpOpenRequestA(connect, "GET", "/", nullptr, nullptr, nullptr, INTERNET_FLAG_RELOAD, 0);
  }
  // Closes from the request up to the session, each handle before the one it was opened from.
  ~Query() {
    InternetCloseHandle(request);
    InternetCloseHandle(connect);
    InternetCloseHandle(session);
  }
  // A failed assertion here returns from `Set` alone; the test is marked as failed but runs on.
  void Set(DWORD option, DWORD value) {
    ASSERT_TRUE(InternetSetOptionA(request, option, &value, sizeof value));
  }
};

TEST(WinInetWindows, DeadlineEndsASendToASilentServerAndABodyThatStalls) {
  // The first reply never brings a status line; the second promises 100 body bytes and sends 4, so
  // the send has to wait for the body as well to run into the deadline.
  for (const std::string reply : {"", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart"}) {
    StallingServer server(reply);
    Query q(server.Port());
    // Far above the 10 s checked below, so a send that ends in time was ended by the 500 ms
    // deadline and not by this timeout.
    q.Set(INTERNET_OPTION_RECEIVE_TIMEOUT, 60000);
    q.Set(INTERNET_OPTION_SEND_DEADLINE, 500);
    const auto started = steady_clock::now();
    EXPECT_FALSE(HttpSendRequestA(q.request, nullptr, 0, nullptr, 0));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_SEND_DEADLINE) << reply;
    EXPECT_LT(steady_clock::now() - started, seconds(10));
  }
  // Both queries are destroyed by now, so a handle still counted would have been leaked by a
  // failed send.
  EXPECT_EQ(InternetOpenHandleCount(), 0u);
}

TEST(WinInetWindows, CancelFlagEndsASendPromptly) {
  StallingServer server("");
  Query q(server.Port());
  std::atomic<bool> cancel{false};
  const std::atomic<bool>* flag = &cancel;
  // The option's value is the pointer to the flag, hence the address of `flag` and the size of a
  // pointer. The send sees a change made by another thread while it waits.
  ASSERT_TRUE(InternetSetOptionA(q.request, INTERNET_OPTION_CANCEL_FLAG, &flag, sizeof flag));
  std::thread canceller([&] {
    std::this_thread::sleep_for(milliseconds(200));
    cancel = true;
  });
  const auto started = steady_clock::now();
  EXPECT_FALSE(HttpSendRequestA(q.request, nullptr, 0, nullptr, 0));
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_OPERATION_CANCELLED);
  EXPECT_LT(steady_clock::now() - started, seconds(10));
  canceller.join();
}

TEST(WinInetWindows, ReplyLimitKeepsTheBoundAndFailsTheReadPastIt) {
  const std::string body(5000, 'x');
  StallingServer server("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nConnection: close\r\n\r\n" + body);
  Query q(server.Port());
  q.Set(INTERNET_OPTION_REPLY_LIMIT, 1000);
  // The send succeeds although the body is five times the limit; the excess shows only when
  // reading.
  ASSERT_TRUE(HttpSendRequestA(q.request, nullptr, 0, nullptr, 0)) << GetLastError();
  std::string got;
  char buffer[300];
  DWORD n = 0;
  while (InternetReadFile(q.request, buffer, sizeof buffer, &n) && n) got.append(buffer, n);
  // The loop ends alike on a failed read and on the end of the body; the error code tells them
  // apart. The 1000 bytes within the limit are still handed out before the failure.
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_REPLY_TOO_LARGE);
  EXPECT_EQ(got, body.substr(0, 1000));
}

HttpPostReply Post(const StallingServer& server, long timeoutMs, std::size_t replyLimit,
                   HttpCancel* cancel = nullptr) {
  const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/jsonrpc?x=1";
  return HttpPost({url, "application/json", R"({"id":"1"})", timeoutMs, replyLimit, cancel});
}

TEST(HttpPostWindows, PostsTheBodyAndTakesTheReply) {
  StallingServer server("HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n{\"result\":1}");
  const HttpPostReply r = Post(server, 10000, 100);
  EXPECT_EQ(r.Result, HttpPostReply::Outcome::Done) << r.Error;
  EXPECT_EQ(r.Status, 200);
  EXPECT_TRUE(r.Sent);
  EXPECT_EQ(r.Body, R"({"result":1})");
  // The server stores the request before it replies, so after a finished post this is the whole of
  // it.
  const std::string request = server.LastRequest();
  EXPECT_TRUE(request.starts_with("POST /jsonrpc?x=1 HTTP/1.1\r\n")) << request;
  EXPECT_NE(request.find("\r\nContent-Type: application/json\r\n"), std::string::npos) << request;
  EXPECT_TRUE(request.ends_with("\r\n\r\n{\"id\":\"1\"}")) << request;
  EXPECT_EQ(InternetOpenHandleCount(), 0u);
}

TEST(HttpPostWindows, KeepsItsDeadlineAndReplyLimit) {
  using Outcome = HttpPostReply::Outcome;
  // Against these 5000 bytes, the limit of 4999 checks the edge: one byte too many is enough to
  // fail.
  const std::string big = "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + std::string(5000, 'x');
  struct Case {
    std::string reply;
    std::size_t limit;
    Outcome outcome;
  } cases[] = {
      {"", 100, Outcome::TimedOut},                                                     // silent
      {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart", 1000, Outcome::TimedOut},  // stalls
      {big, 1000, Outcome::OverLimit},
      {big, 4999, Outcome::OverLimit},
  };
  for (const Case& c : cases) {
    StallingServer server(c.reply);
    const auto started = steady_clock::now();
    const HttpPostReply r = Post(server, 500, c.limit);
    EXPECT_EQ(r.Result, c.outcome) << c.reply.substr(0, 40) << r.Error;
    // Even the stalled case, where "part" did arrive, hands out no partial body.
    EXPECT_TRUE(r.Body.empty());
    EXPECT_LT(steady_clock::now() - started, seconds(10));
  }
}

TEST(HttpPostWindows, CancelEndsThePostUnderWayAndLaterOnes) {
  StallingServer server("");
  HttpCancel cancel;
  std::thread canceller([&] {
    std::this_thread::sleep_for(milliseconds(200));
    cancel.Cancel();
  });
  const auto started = steady_clock::now();
  EXPECT_EQ(Post(server, 60000, 100, &cancel).Result, HttpPostReply::Outcome::Cancelled);
  EXPECT_LT(steady_clock::now() - started, seconds(10));
  canceller.join();
  // The same `cancel` stays set after its first use, so this post ends before anything is sent.
  // The join above makes sure that `Cancel` has returned.
  const HttpPostReply later = Post(server, 60000, 100, &cancel);
  EXPECT_EQ(later.Result, HttpPostReply::Outcome::Cancelled);
  EXPECT_FALSE(later.Sent);
}

}  // namespace
}  // namespace vessa
