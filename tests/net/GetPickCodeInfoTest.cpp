// GetPickCodeInfo against the stand-in service over loopback HTTP.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "net/mGetJson.h"
#include "platform/CodePage.h"
#include "tests/support/RecordingDialogs.h"
#include "text/Utf.h"
#include "tools/StandIn.h"

namespace vessa::mGetJson {
namespace {

using standin::Fault;

constexpr char16_t kDemoCode[] = u"vessademo1";
constexpr char kBasicDemo[] = "Basic dmVzc2EtZGVtbzp2ZXNzYS1kZW1v";  // vessa-demo:vessa-demo

class GetPickCodeInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_service.Start());
    ASSERT_TRUE(OpenSession());
    m_config.ApiHost = ToUtf16(m_service.HostPort());
    m_config.Checksum = u"abc1234";
    m_config.Credential = u"vessa-demo";
    m_config.CodePage = "UTF-8";
    m_config.Diagnostic = [this](std::u16string_view text) { m_diagnostics.emplace_back(text); };
  }
  void TearDown() override { CloseHandles(); }

  void SetFault(Fault fault) {
    standin::Options o = m_service.GetOptions();
    o.Mode = fault;
    m_service.SetOptions(o);
  }
  std::u16string Query(std::u16string_view code = kDemoCode) {
    return GetPickCodeInfo(code, m_config, &m_dialogs);
  }
  std::string Reply(std::u16string_view code = kDemoCode) { return ToUtf8(Query(code)); }

  standin::Service m_service;
  QueryConfig m_config;
  test::RecordingDialogs m_dialogs;
  std::vector<std::u16string> m_diagnostics;
};

TEST_F(GetPickCodeInfoTest, SendsTheExactRequestAndReturnsTheBody) {
  std::string reply = Reply();
  EXPECT_NE(reply.find("\"FileName\":\"演示文件一.txt\""), std::string::npos) << reply;

  auto requests = m_service.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.Method, "GET");
  EXPECT_EQ(r.Target,
            "/?ct=upload_api&ac=get_pick_code_info&pickcode=vessademo1&checksum=abc1234&version=1164");
  EXPECT_EQ(r.Version, "HTTP/1.1");
  std::vector<std::pair<std::string, std::string>> expected = {
      {"Accept", "*/*"},
      {"Connection", "Keep-Alive"},
      {"Host", m_service.HostPort()},
      {"User-Agent", "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.3)"},
  };
  EXPECT_EQ(r.Headers, expected);  // no other header: no referrer, no credential, no body
  EXPECT_EQ(m_dialogs.Hourglass, (std::vector<bool>{true, false}));
  EXPECT_EQ(m_dialogs.Log, std::vector<std::string>{});
  EXPECT_TRUE(m_diagnostics.empty());
}

TEST_F(GetPickCodeInfoTest, BodiesAroundTheChunkSizeComeBackWhole) {
  for (size_t size : {2047u, 2048u, 2049u, 5000u}) {
    SCOPED_TRACE(size);
    standin::Options o = m_service.GetOptions();
    o.Mode = Fault::ExactSize;
    o.BodySize = size;
    m_service.SetOptions(o);
    std::string reply = Reply();
    EXPECT_EQ(reply.size(), size);
    EXPECT_EQ(reply, standin::BodyOfSize(size, "vessademo1"));
  }
}

TEST_F(GetPickCodeInfoTest, NonAsciiBytesReadInTheConfiguredCodePage) {
  SetFault(Fault::CodePageReply);  // the stand-in writes GBK
  m_config.CodePage = "GBK";
  std::u16string reply = Query();
  EXPECT_NE(reply.find(standin::kCodePageFileName), std::u16string::npos) << ToUtf8(reply);

  m_config.CodePage = "UTF-8";  // the wrong code page: no crash, replacement characters
  reply = Query();
  EXPECT_EQ(reply.find(standin::kCodePageFileName), std::u16string::npos);
  EXPECT_NE(reply.find(u'\uFFFD'), std::u16string::npos);
}

TEST_F(GetPickCodeInfoTest, Answers401WithTheCredentialAsUserAndPassword) {
  SetFault(Fault::Unauthorized401);
  std::string reply = Reply();
  EXPECT_NE(reply.find("\"State\":true"), std::string::npos) << reply;
  auto requests = m_service.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Header("Authorization"), "");
  EXPECT_EQ(requests[1].Header("Authorization"), kBasicDemo);
  EXPECT_EQ(requests[0].RemotePort, requests[1].RemotePort) << "the second send reuses the connection";
}

TEST_F(GetPickCodeInfoTest, Answers407ThroughTheEnvironmentsProxy) {
  SetFault(Fault::ProxyAuth407);
  CloseHandles();
  std::string proxy = "http://" + m_service.HostPort();
  ::setenv("http_proxy", proxy.c_str(), 1);
  ::unsetenv("no_proxy");
  ::unsetenv("NO_PROXY");
  ASSERT_TRUE(OpenSession());
  m_config.ApiHost = u"api.example.com";  // never resolved: the proxy answers
  std::string reply = Reply();
  ::unsetenv("http_proxy");
  EXPECT_NE(reply.find("\"State\":true"), std::string::npos) << reply;
  auto requests = m_service.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Target.rfind("http://api.example.com/?ct=upload_api&", 0), 0u) << requests[0].Target;
  EXPECT_EQ(requests[0].Header("Proxy-Authorization"), "");
  EXPECT_EQ(requests[1].Header("Proxy-Authorization"), kBasicDemo);
  EXPECT_EQ(requests[1].Header("Authorization"), "");
}

TEST_F(GetPickCodeInfoTest, EndlessAuthenticationStopsAfterTheBound) {
  struct Case {
    Fault fault;
    std::string lastBody;  // the stand-in numbers its answers from 1
  } cases[] = {
      {Fault::Unauthorized401Always, "401 unauthorized, answer 4\n"},
      {Fault::ProxyAuth407Always, "407 proxy authentication required, answer 8\n"},
  };
  static_assert(kResendBound == 3);
  for (const Case& c : cases) {
    m_service.ClearRequests();
    SetFault(c.fault);
    EXPECT_EQ(Reply(), c.lastBody);
    EXPECT_EQ(m_service.Requests().size(), 1u + kResendBound);
  }
}

TEST_F(GetPickCodeInfoTest, ErrorStatusBodiesAndOtherPagesAreReturnedAsTheyAre) {
  struct Case {
    Fault fault;
    std::string start;
  } cases[] = {
      {Fault::NotFound404, "404 not found: vessademo1"},
      {Fault::ServerError500, "500 internal error"},
      {Fault::Html, "<!DOCTYPE html>"},
      {Fault::CutOff, "{\"State\":true,"},
      {Fault::Slow, "{\"State\":true,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    SetFault(c.fault);
    std::string reply = Reply();
    EXPECT_EQ(reply.substr(0, c.start.size()), c.start) << reply;
  }
}

TEST_F(GetPickCodeInfoTest, PickCodeIsPercentEncoded) {
  Reply(u"a&b c/é");
  auto requests = m_service.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].Target.find("pickcode=a%26b%20c%2F%C3%A9&checksum=abc1234&"), std::string::npos)
      << requests[0].Target;
}

TEST_F(GetPickCodeInfoTest, NoSessionGivesEmptyTextWithoutOpeningAHandle) {
  CloseHandles();
  size_t before = InternetOpenHandleCount();
  EXPECT_EQ(Query(), u"");
  EXPECT_EQ(InternetOpenHandleCount(), before);
  EXPECT_TRUE(m_service.Requests().empty());
  EXPECT_EQ(m_dialogs.Log, std::vector<std::string>{});
  EXPECT_EQ(m_dialogs.Hourglass, (std::vector<bool>{true, false}));
  ASSERT_EQ(m_diagnostics.size(), 1u);
  EXPECT_EQ(m_diagnostics[0], u"InternetOpen 出错代码: 0.");
}

TEST_F(GetPickCodeInfoTest, OnlyTheLatestQuerysHandlesStayOpen) {
  size_t base = InternetOpenHandleCount();  // the session
  Query();
  HINTERNET firstConnect = hConnect, firstRequest = hRequest;
  EXPECT_EQ(InternetOpenHandleCount(), base + 2);
  Query(u"vessademo2");
  EXPECT_EQ(InternetOpenHandleCount(), base + 2);
  EXPECT_NE(hRequest, 0u);
  EXPECT_NE(hConnect, 0u);
  EXPECT_EQ(InternetCloseHandle(firstRequest), 0) << "the first request was released";
  EXPECT_EQ(InternetCloseHandle(firstConnect), 0);
  auto requests = m_service.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].RemotePort, requests[1].RemotePort) << "the session keeps the connection alive";

  CloseHandles();
  EXPECT_EQ(InternetOpenHandleCount(), base - 1);
  EXPECT_EQ(hSession, 0u);
}

TEST_F(GetPickCodeInfoTest, FailedStepsGiveEmptyTextAndTheirDiagnostic) {
  // A loopback port nobody listens on.
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  ::close(s);
  std::u16string closed = u"127.0.0.1:" + ToUtf16(std::to_string(ntohs(addr.sin_port)));

  struct Case {
    std::u16string host;
    std::u16string diagnostic;
  } cases[] = {
      {closed, u"HttpSendRequest 出错代码: 12029."},
      {u"", u"InternetConnect 出错代码: 87."},
      {u"127.0.0.1:99999", u"InternetConnect 出错代码: 87."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.host));
    m_diagnostics.clear();
    m_config.ApiHost = c.host;
    EXPECT_EQ(Query(), u"");
    ASSERT_EQ(m_diagnostics.size(), 1u);
    EXPECT_EQ(m_diagnostics[0], c.diagnostic);
  }
  EXPECT_EQ(m_dialogs.Log, std::vector<std::string>{});
}

TEST_F(GetPickCodeInfoTest, ABodyCutOffByTheServerKeepsWhatArrived) {
  std::string full = Reply();
  SetFault(Fault::CloseMidBody);
  EXPECT_EQ(Reply(), full.substr(0, full.size() / 2));
}

TEST(SplitHostPortTest, HostAndOptionalPort) {
  struct Case {
    std::string in, host;
    INTERNET_PORT port;
  } cases[] = {
      {"api.example.com", "api.example.com", 80},
      {"127.0.0.1:8080", "127.0.0.1", 8080},
      {"[::1]:81", "::1", 81},
      {"::1", "::1", 80},
      {"host:", "host", 0},
      {"host:0", "host", 0},
      {"host:x1", "host", 0},
      {"host:65536", "host", 0},
  };
  for (const Case& c : cases) {
    HostPort hp = SplitHostPort(c.in);
    EXPECT_EQ(hp.Host, c.host) << c.in;
    EXPECT_EQ(hp.Port, c.port) << c.in;
  }
}

}  // namespace
}  // namespace vessa::mGetJson
