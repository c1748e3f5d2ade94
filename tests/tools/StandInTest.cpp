// The stand-in service itself: its demo URLs serve their files, its queries page lists
// what was asked, and stopping it never waits on a silent answer.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/internet/WinInet.h"
#include "tools/StandIn.h"

namespace vessa::standin {
namespace {

// GET of a path on the service through the HTTP layer; the status and the body.
std::pair<DWORD, std::string> Get(const Service& service, const std::string& path, DWORD timeoutMs = 60000) {
  HINTERNET session = InternetOpenA("t", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  HINTERNET connect =
      InternetConnectA(session, "127.0.0.1", service.Port(), nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  HINTERNET request = HttpOpenRequestA(connect, "GET", path.c_str(), nullptr, nullptr, nullptr, 0, 0);
  InternetSetOptionA(request, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeoutMs, sizeof timeoutMs);
  DWORD status = 0, length = sizeof status;
  std::string body;
  if (HttpSendRequestA(request, nullptr, 0, nullptr, 0) &&
      HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length, nullptr)) {
    char buffer[512];
    DWORD n = 0;
    while (InternetReadFile(request, buffer, sizeof buffer, &n) && n) body.append(buffer, n);
  }
  InternetCloseHandle(request);
  InternetCloseHandle(connect);
  InternetCloseHandle(session);
  return {status, body};
}

TEST(StandInTest, DemoRepliesPointAtFilesItServes) {
  Service service;
  ASSERT_TRUE(service.Start());
  for (std::string_view code : kDemoPickCodes) {
    auto [status, reply] =
        Get(service, "/?ct=upload_api&ac=get_pick_code_info&pickcode=" + std::string(code));
    EXPECT_EQ(status, 200u);
    const DemoFile* file = FindDemoFile(code);
    ASSERT_NE(file, nullptr);
    EXPECT_NE(reply.find("\"Sha1\":\"" + std::string(file->Sha1) + "\""), std::string::npos) << reply;
    int urls = 0;
    for (size_t at = 0; (at = reply.find("\"Url\":\"", at)) != std::string::npos; ++urls) {
      at += 7;
      std::string url = reply.substr(at, reply.find('"', at) - at);
      ASSERT_EQ(url.rfind(service.BaseUrl(), 0), 0u) << url;
      auto [fileStatus, content] = Get(service, url.substr(service.BaseUrl().size()));
      EXPECT_EQ(fileStatus, 200u) << url;
      EXPECT_EQ(content, file->Content) << url;
    }
    EXPECT_GE(urls, 3);
  }
  EXPECT_EQ(Get(service, "/files/backup/nosuch/nosuch.txt").first, 404u);
  EXPECT_EQ(Get(service, "/?ct=other").first, 404u);
}

// The queries page lists the pick codes of the API queries alone, itself and the files
// not among them.
TEST(StandInTest, TheQueriesPageListsThePickCodesAsked) {
  Service service;
  ASSERT_TRUE(service.Start());
  EXPECT_EQ(Get(service, std::string(kQueriesPath)), (std::pair<DWORD, std::string>{200, ""}));
  Get(service, "/?ct=upload_api&ac=get_pick_code_info&pickcode=vessademo2");
  Get(service, "/?ct=upload_api&ac=get_pick_code_info&pickcode=nosuch");
  Get(service, "/?ct=other&pickcode=x");
  Get(service, "/files/backup/nosuch/nosuch.txt");
  EXPECT_EQ(Get(service, std::string(kQueriesPath)).second, "vessademo2\nnosuch\n");
  EXPECT_EQ(service.Requests().size(), 4u) << "the page itself is no request of the API";
}

TEST(StandInTest, StopWakesASilentAnswer) {
  Options o;
  o.Mode = Fault::Silent;
  Service service(o);
  ASSERT_TRUE(service.Start());
  auto waiting =
      std::async(std::launch::async, [&] { return Get(service, "/?ct=upload_api&ac=get_pick_code_info"); });
  // Wait until the request is in, then stop: the silent answer must not hold Stop.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (service.Requests().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(service.Requests().size(), 1u);
  service.Stop();
  EXPECT_EQ(waiting.wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

// Every connection gets a thread of its own: 60 requests held open at once are all being
// answered together (with a fixed pool of a dozen workers only a dozen would be).
TEST(StandInTest, ManyHeldConnectionsAreServedAtOnce) {
  Options o;
  o.Mode = Fault::Silent;
  Service service(o);
  ASSERT_TRUE(service.Start());
  constexpr int kClients = 60;
  std::vector<int> sockets;
  for (int i = 0; i < kClients; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(service.Port()));
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    std::string request = "GET /?ct=upload_api&ac=get_pick_code_info&pickcode=c" + std::to_string(i) +
                          " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    sockets.push_back(fd);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (service.Requests().size() < kClients && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(service.Requests().size(), static_cast<size_t>(kClients));
  for (int fd : sockets) ::close(fd);
  service.Stop();
}

TEST(StandInTest, FaultNames) {
  Fault f = Fault::None;
  EXPECT_TRUE(ParseFault("close-mid-body", f));
  EXPECT_EQ(f, Fault::CloseMidBody);
  EXPECT_TRUE(ParseFault("endless", f));
  EXPECT_EQ(f, Fault::Endless);
  EXPECT_TRUE(ParseFault("407-always", f));
  EXPECT_EQ(f, Fault::ProxyAuth407Always);
  EXPECT_FALSE(ParseFault("teapot", f));
}

}  // namespace
}  // namespace vessa::standin
