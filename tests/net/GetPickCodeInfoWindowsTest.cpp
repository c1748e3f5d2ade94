// GetPickCodeInfo over the real WinINet against stand-in services on loopback, one per
// fault, started by the test fixture (standin-fixture.sh) and named in the file that
// VESSA_STANDIN_ADDRESSES gives.
#include <gtest/gtest.h>
#include <winsock2.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/mGetJson.h"
#include "tests/support/RecordingDialogs.h"
#include "tests/support/StandIn.h"
#include "text/Utf.h"

namespace vessa::mGetJson {
namespace {

constexpr char16_t kDemoCode[] = u"vessademo1";

// Every service of the fixture, by name ("none", "401", "size-10001", …).
const std::map<std::string, std::string>& Services() {
  static const std::map<std::string, std::string> services = [] {
    std::map<std::string, std::string> read;
    if (const char* path = std::getenv("VESSA_STANDIN_ADDRESSES")) {
      std::ifstream in(path);
      std::string name, address;
      while (in >> name >> address) read[name] = address;
    }
    return read;
  }();
  return services;
}

// A loopback port bound without listening, so it refuses every connection while it lives.
class RefusingPort {
 public:
  RefusingPort() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    m_socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(m_socket, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    int length = sizeof a;
    getsockname(m_socket, reinterpret_cast<sockaddr*>(&a), &length);
    m_hostPort = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
  }
  ~RefusingPort() {
    closesocket(m_socket);
    WSACleanup();
  }
  const std::string& HostPort() const { return m_hostPort; }

 private:
  SOCKET m_socket;
  std::string m_hostPort;
};

// The system's proxy setting, which sessions opened while it is set take; this prefix's
// setting is back to none when it ends.
class SystemProxy {
 public:
  explicit SystemProxy(const std::string& server) {
    RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &m_key, nullptr);
    Set(1, server);
  }
  ~SystemProxy() {
    Set(0, "");
    RegCloseKey(m_key);
  }

 private:
  static constexpr char kKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
  void Set(DWORD enable, const std::string& server) {
    RegSetValueExA(m_key, "ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enable), sizeof enable);
    RegSetValueExA(m_key, "ProxyServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(server.c_str()),
                   static_cast<DWORD>(server.size() + 1));
  }
  HKEY m_key = nullptr;
};

// The number N of the stand-in's last answer "... answer N".
int AnswerNumber(const std::string& reply) {
  const auto at = reply.rfind("answer ");
  return at == std::string::npos ? 0 : std::atoi(reply.c_str() + at + 7);
}

class GetPickCodeInfoWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(Services().empty()) << "no stand-in services: VESSA_STANDIN_ADDRESSES names none";
    ASSERT_TRUE(OpenSession());
    m_config.ApiHost = Host("none");
    m_config.Checksum = u"abc1234";
    m_config.Credential = u"vessa-demo";
    m_config.CodePage = "UTF-8";
    m_config.Diagnostic = [this](std::u16string_view text) { m_diagnostics.emplace_back(text); };
  }
  void TearDown() override { CloseHandles(); }

  static std::u16string Host(const std::string& service) {
    const auto found = Services().find(service);
    EXPECT_NE(found, Services().end()) << "no stand-in service " << service;
    return found == Services().end() ? u"" : ToUtf16(found->second);
  }
  std::u16string Query() { return GetPickCodeInfo(kDemoCode, m_config, &m_dialogs); }
  std::string Reply(const std::string& service) {
    m_config.ApiHost = Host(service);
    return ToUtf8(Query());
  }

  QueryConfig m_config;
  test::RecordingDialogs m_dialogs;
  std::vector<std::u16string> m_diagnostics;
};

TEST_F(GetPickCodeInfoWindowsTest, RepliesComeBackAsTheServerSentThem) {
  const std::string full = Reply("none");
  EXPECT_NE(full.find("\"FileName\":\"演示文件一.txt\""), std::string::npos) << full;
  EXPECT_EQ(m_dialogs.Hourglass, (std::vector<bool>{true, false}));
  EXPECT_TRUE(m_diagnostics.empty());
  EXPECT_FALSE(LastFailure().Failed());

  struct Case {
    std::string service, start;
  } cases[] = {
      {"401", "{\"State\":true,"},  // answered with the credential
      {"404", "404 not found: vessademo1"}, {"500", "500 internal error"}, {"html", "<!DOCTYPE html>"},
      {"cut-off", "{\"State\":true,"},      {"slow", "{\"State\":true,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.service);
    const std::string reply = Reply(c.service);
    EXPECT_EQ(reply.substr(0, c.start.size()), c.start) << reply;
    EXPECT_FALSE(LastFailure().Failed()) << DescribeFailure(LastFailure());
  }
  EXPECT_EQ(Reply("size-2049").size(), 2049u);  // past one read of 2048
  // Half of what that service would send whole: the same reply, its URLs on its own port.
  std::string whole = full;
  const std::string none = Services().at("none"), cut = Services().at("close-mid-body");
  for (auto at = whole.find(none); at != std::string::npos; at = whole.find(none, at + cut.size()))
    whole.replace(at, none.size(), cut);
  EXPECT_EQ(Reply("close-mid-body"), whole.substr(0, whole.size() / 2));
}

TEST_F(GetPickCodeInfoWindowsTest, NonAsciiBytesReadInTheConfiguredCodePage) {
  m_config.ApiHost = Host("code-page");  // the stand-in writes GBK
  m_config.CodePage = "GBK";
  std::u16string reply = Query();
  EXPECT_NE(reply.find(standin::kCodePageFileName), std::u16string::npos) << ToUtf8(reply);

  m_config.CodePage = "UTF-8";  // the wrong code page: replacement characters
  reply = Query();
  EXPECT_EQ(reply.find(standin::kCodePageFileName), std::u16string::npos);
  EXPECT_NE(reply.find(u'\uFFFD'), std::u16string::npos);
}

TEST_F(GetPickCodeInfoWindowsTest, RepliesPastTheBoundFailTheQuery) {
  m_config.MaxReplyBytes = 10000;
  EXPECT_EQ(Reply("size-10000").size(), 10000u);
  EXPECT_FALSE(LastFailure().Failed());
  for (const char* service : {"size-10001", "endless"}) {
    SCOPED_TRACE(service);
    EXPECT_EQ(Reply(service), "");
    EXPECT_EQ(DescribeFailure(LastFailure()),
              "reply larger than 10000 bytes (InternetReadFile, error 12901)");
    // Closing what was cut off waits for no more of it.
    const auto closing = std::chrono::steady_clock::now();
    CloseHandles();
    EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::seconds(5));
    ASSERT_TRUE(OpenSession());
  }
  EXPECT_EQ(m_diagnostics.back(), u"InternetReadFile 出错代码: 12901.");
}

TEST_F(GetPickCodeInfoWindowsTest, TheDeadlineEndsADrippingOrSilentServer) {
  m_config.DeadlineMs = 1500;
  for (const char* service : {"drip", "silent"}) {
    SCOPED_TRACE(service);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Reply(service), "");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    const QueryFailure failure = LastFailure();
    EXPECT_EQ(failure.Error, ERROR_INTERNET_SEND_DEADLINE) << DescribeFailure(failure);
    EXPECT_EQ(DescribeFailure(failure),
              "no complete reply within the query's deadline of 1500 ms (" + failure.Step + ", error 12902)");
  }
}

TEST_F(GetPickCodeInfoWindowsTest, ACancelFromAnotherThreadEndsTheQuery) {
  std::atomic<bool> cancel{false};
  m_config.Cancel = &cancel;
  m_config.ApiHost = Host("silent");
  auto query = std::async(std::launch::async, [&] {
    QueryHandles line;
    OpenSession(line);
    std::u16string reply = GetPickCodeInfo(kDemoCode, m_config, nullptr, line);
    CloseHandles(line);
    return std::pair{reply, line.Failure};
  });
  // Whenever it comes, the cancel ends the query.
  EXPECT_EQ(query.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  cancel = true;
  ASSERT_EQ(query.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  auto [reply, failure] = query.get();
  EXPECT_EQ(reply, u"");
  EXPECT_EQ(failure.Error, ERROR_INTERNET_OPERATION_CANCELLED) << DescribeFailure(failure);
}

TEST_F(GetPickCodeInfoWindowsTest, FailuresSayWhy) {
  const RefusingPort refusing;
  struct Case {
    std::string name;
    std::function<void()> setUp;
    std::string words;
    bool body;  ///< the refused answer's body is still the result
  } cases[] = {
      {"refused", [&] { m_config.ApiHost = ToUtf16(refusing.HostPort()); },
       "connection refused or host unreachable (HttpSendRequest, error 12029)", false},
      {"timed out",
       [&] {
         m_config.ApiHost = Host("silent");
         m_config.TimeoutMs = 500;
         m_config.DeadlineMs = 20000;
       },
       "no answer within 500 ms (HttpSendRequest, error 12002)", false},
      {"server refused the credential", [&] { m_config.ApiHost = Host("401-always"); },
       "server refused the credential (HTTP 401) (HttpSendRequest, error 12905)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_config.TimeoutMs = kTimeoutMs;
    m_config.DeadlineMs = kDeadlineMs;
    c.setUp();
    const std::string reply = ToUtf8(Query());
    EXPECT_EQ(DescribeFailure(LastFailure()), c.words);
    EXPECT_EQ(!reply.empty(), c.body) << reply;
  }
}

// A credential still refused ends the query after the bound on sending again, with the
// last answer. WinINet under Wine answers a challenge to a send that carries the
// credential once more by itself (and the session keeps the credential for the next
// query), so the service sees up to two requests a send.
TEST_F(GetPickCodeInfoWindowsTest, EndlessAuthenticationStopsAfterTheBound) {
  struct Case {
    std::string service, start, words;
    bool proxy;
  } cases[] = {
      {"401-bound", "401 unauthorized, answer ",
       "server refused the credential (HTTP 401) (HttpSendRequest, error 12905)", false},
      {"407-bound", "407 proxy authentication required, answer ",
       "proxy refused the credential (HTTP 407) (HttpSendRequest, error 12906)", true},
  };
  static_assert(kResendBound == 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.service);
    std::optional<SystemProxy> proxy;
    CloseHandles();
    if (c.proxy) proxy.emplace(ToUtf8(Host(c.service)));
    ASSERT_TRUE(OpenSession());
    m_config.ApiHost = c.proxy ? u"api.example.com" : Host(c.service);
    // The requests of one query: the numbers of two queries' last answers apart.
    const int before = AnswerNumber(ToUtf8(Query()));
    const std::string reply = ToUtf8(Query());
    EXPECT_EQ(reply.substr(0, c.start.size()), c.start) << reply;
    EXPECT_GE(AnswerNumber(reply) - before, 1 + kResendBound) << reply;
    EXPECT_LE(AnswerNumber(reply) - before, 2 * (1 + kResendBound)) << reply;
    EXPECT_EQ(DescribeFailure(LastFailure()), c.words);
  }
}

TEST_F(GetPickCodeInfoWindowsTest, Answers407ThroughTheSystemsProxy) {
  CloseHandles();
  const SystemProxy proxy(ToUtf8(Host("407")));
  ASSERT_TRUE(OpenSession());
  m_config.ApiHost = u"api.example.com";  // never resolved: the proxy answers
  const std::string reply = ToUtf8(Query());
  EXPECT_EQ(reply.substr(0, 14), "{\"State\":true,") << reply;
  EXPECT_FALSE(LastFailure().Failed()) << DescribeFailure(LastFailure());
}

}  // namespace
}  // namespace vessa::mGetJson
