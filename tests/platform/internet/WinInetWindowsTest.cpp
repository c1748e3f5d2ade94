// The HTTP layer on Windows keeps its own bounds against a loopback server of this test
// that stalls: the whole-send deadline, the cancel flag and the reply limit.
#include <gtest/gtest.h>
#include <winsock2.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/internet/WinInet.h"

namespace vessa {
namespace {

using namespace std::chrono;

// Answers every connection with `reply`, then keeps it open without a word more until
// the test ends.
class StallingServer {
 public:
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
        char request[4096];
        recv(c, request, sizeof request, 0);
        if (!m_reply.empty()) send(c, m_reply.data(), static_cast<int>(m_reply.size()), 0);
        m_clients.push_back(c);
      }
    });
  }
  ~StallingServer() {
    closesocket(m_listen);
    m_thread.join();
    for (SOCKET c : m_clients) closesocket(c);
  }
  INTERNET_PORT Port() const { return m_port; }

 private:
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
  ~Query() {
    InternetCloseHandle(request);
    InternetCloseHandle(connect);
    InternetCloseHandle(session);
  }
  void Set(DWORD option, DWORD value) {
    ASSERT_TRUE(InternetSetOptionA(request, option, &value, sizeof value));
  }
};

TEST(WinInetWindows, DeadlineEndsASendToASilentServerAndABodyThatStalls) {
  for (const std::string reply : {"", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart"}) {
    StallingServer server(reply);
    Query q(server.Port());
    q.Set(INTERNET_OPTION_RECEIVE_TIMEOUT, 60000);
    q.Set(INTERNET_OPTION_SEND_DEADLINE, 500);
    const auto started = steady_clock::now();
    EXPECT_FALSE(HttpSendRequestA(q.request, nullptr, 0, nullptr, 0));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_SEND_DEADLINE) << reply;
    EXPECT_LT(steady_clock::now() - started, seconds(10));
  }
  EXPECT_EQ(InternetOpenHandleCount(), 0u);
}

TEST(WinInetWindows, CancelFlagEndsASendPromptly) {
  StallingServer server("");
  Query q(server.Port());
  std::atomic<bool> cancel{false};
  const std::atomic<bool>* flag = &cancel;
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
  ASSERT_TRUE(HttpSendRequestA(q.request, nullptr, 0, nullptr, 0)) << GetLastError();
  std::string got;
  char buffer[300];
  DWORD n = 0;
  while (InternetReadFile(q.request, buffer, sizeof buffer, &n) && n) got.append(buffer, n);
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_REPLY_TOO_LARGE);
  EXPECT_EQ(got, body.substr(0, 1000));
}

}  // namespace
}  // namespace vessa
