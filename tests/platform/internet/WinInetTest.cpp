// The WinINet-shaped layer against the stand-in service: reads, headers, options,
// proxies, errors and handles.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/internet/WinInet.h"
#include "tests/support/Loopback.h"
#include "tests/support/StandIn.h"

namespace vessa {
namespace {

using standin::Fault;

class WinInetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_service.Start());
    m_session = InternetOpenA("test-agent", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    ASSERT_NE(m_session, 0u);
  }
  void TearDown() override {
    if (m_request) InternetCloseHandle(m_request);
    if (m_connect) InternetCloseHandle(m_connect);
    InternetCloseHandle(m_session);
  }

  void SetFault(Fault fault, size_t size = 0) {
    standin::Options o = m_service.GetOptions();
    o.Mode = fault;
    o.BodySize = size;
    m_service.SetOptions(o);
  }

  // Opens a request for the API on a demo pick code.
  HINTERNET Open(HINTERNET session = 0, const char* host = "127.0.0.1") {
    m_connect = InternetConnectA(session ? session : m_session, host, m_service.Port(), nullptr, nullptr,
                                 INTERNET_SERVICE_HTTP, 0, 0);
    EXPECT_NE(m_connect, 0u);
    m_request =
        HttpOpenRequestA(m_connect, nullptr, "/?ct=upload_api&ac=get_pick_code_info&pickcode=vessademo1",
                         nullptr, nullptr, nullptr, INTERNET_FLAG_RELOAD, 0);
    EXPECT_NE(m_request, 0u);
    return m_request;
  }

  DWORD Status() {
    DWORD status = 0, length = sizeof status;
    EXPECT_NE(
        HttpQueryInfoA(m_request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length, nullptr),
        0);
    return status;
  }

  // Reads the body in reads of `chunk` bytes, recording each read's size.
  std::string ReadAll(DWORD chunk, std::vector<DWORD>* sizes = nullptr, DWORD* error = nullptr) {
    std::string body;
    std::vector<char> buffer(chunk);
    DWORD n = 0;
    while (true) {
      if (!InternetReadFile(m_request, buffer.data(), chunk, &n)) {
        if (error) *error = GetLastError();
        break;
      }
      if (sizes) sizes->push_back(n);
      if (n == 0) break;
      body.append(buffer.data(), n);
    }
    return body;
  }

  standin::Service m_service;
  HINTERNET m_session = 0, m_connect = 0, m_request = 0;
};

TEST_F(WinInetTest, ReadsNeverExceedTheRequestedLength) {
  struct Case {
    size_t size;
    DWORD chunk;
    std::vector<DWORD> reads;
  } cases[] = {
      {2048, 2048, {2048, 0}},
      {2049, 2048, {2048, 1, 0}},
      {5000, 2048, {2048, 2048, 904, 0}},
      {10, 3, {3, 3, 3, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    SetFault(Fault::ExactSize, c.size);
    if (!m_request) Open();
    ASSERT_NE(HttpSendRequestA(m_request, nullptr, 0, nullptr, 0), 0) << GetLastError();
    std::vector<DWORD> reads;
    EXPECT_EQ(ReadAll(c.chunk, &reads), standin::BodyOfSize(c.size, "vessademo1"));
    EXPECT_EQ(reads, c.reads);
  }
}

TEST_F(WinInetTest, AddedHeadersReplaceOrAdd) {
  Open();
  EXPECT_NE(HttpAddRequestHeadersA(m_request, "Accept: text/plain\r\n", DWORD(-1), HTTP_ADDREQ_FLAG_ADD), 0);
  EXPECT_NE(HttpAddRequestHeadersA(m_request, "accept: */*\r\nX-One: 1\r\n", DWORD(-1),
                                   HTTP_ADDREQ_FLAG_REPLACE | HTTP_ADDREQ_FLAG_ADD),
            0);
  EXPECT_EQ(HttpAddRequestHeadersA(m_request, "no colon\r\n", DWORD(-1), HTTP_ADDREQ_FLAG_ADD), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  ASSERT_NE(HttpSendRequestA(m_request, nullptr, 0, nullptr, 0), 0);
  auto requests = m_service.Requests();
  ASSERT_EQ(requests.size(), 1u);
  std::vector<std::pair<std::string, std::string>> expected = {
      {"accept", "*/*"}, {"Host", m_service.HostPort()}, {"User-Agent", "test-agent"}, {"X-One", "1"}};
  EXPECT_EQ(requests[0].Headers, expected);
}

TEST_F(WinInetTest, CredentialOptionsAnswerTheNextSendOnTheSameConnection) {
  SetFault(Fault::Unauthorized401);
  Open();
  ASSERT_NE(HttpSendRequestA(m_request, nullptr, 0, nullptr, 0), 0);
  EXPECT_EQ(Status(), 401u);
  EXPECT_EQ(ReadAll(64), "401 unauthorized, answer 1\n");
  EXPECT_NE(InternetSetOptionA(m_request, INTERNET_OPTION_USERNAME, "vessa-demo", 11), 0);
  EXPECT_NE(InternetSetOptionA(m_request, INTERNET_OPTION_PASSWORD, "vessa-demo", 11), 0);
  ASSERT_NE(HttpSendRequestA(m_request, nullptr, 0, nullptr, 0), 0);
  EXPECT_EQ(Status(), 200u);
  auto requests = m_service.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].Header("Authorization"), "Basic dmVzc2EtZGVtbzp2ZXNzYS1kZW1v");
  EXPECT_EQ(requests[0].RemotePort, requests[1].RemotePort);
}

TEST_F(WinInetTest, NamedProxyGetsTheAbsoluteFormAndItsCredential) {
  SetFault(Fault::ProxyAuth407);
  std::string proxy = "http=" + m_service.HostPort();
  HINTERNET session = InternetOpenA("test-agent", INTERNET_OPEN_TYPE_PROXY, proxy.c_str(), nullptr, 0);
  ASSERT_NE(session, 0u);
  m_connect = InternetConnectA(session, "api.example.com", 0, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  m_request = HttpOpenRequestA(m_connect, "GET", "/?ct=upload_api&ac=get_pick_code_info&pickcode=vessademo1",
                               "HTTP/1.1", nullptr, nullptr, 0, 0);
  ASSERT_NE(HttpSendRequestA(m_request, nullptr, 0, nullptr, 0), 0);
  EXPECT_EQ(Status(), 407u);
  InternetSetOptionA(m_request, INTERNET_OPTION_PROXY_USERNAME, "vessa-demo", 11);
  InternetSetOptionA(m_request, INTERNET_OPTION_PROXY_PASSWORD, "vessa-demo", 11);
  ASSERT_NE(HttpSendRequestA(m_request, nullptr, 0, nullptr, 0), 0);
  EXPECT_EQ(Status(), 200u);
  auto requests = m_service.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Target,
            "http://api.example.com/?ct=upload_api&ac=get_pick_code_info&pickcode=vessademo1");
  EXPECT_EQ(requests[1].Header("Proxy-Authorization"), "Basic dmVzc2EtZGVtbzp2ZXNzYS1kZW1v");
  EXPECT_EQ(requests[1].Header("Host"), "api.example.com");
  InternetCloseHandle(session);  // the request keeps the session's pool alive
  EXPECT_NE(InternetCloseHandle(m_request), 0);
  m_request = 0;
}

// A request's credential and headers stay with it: the next request on the same session
// takes the same pooled connection and carries neither.
TEST_F(WinInetTest, APooledConnectionCarriesNothingIntoTheNextRequest) {
  Open();
  ASSERT_NE(HttpAddRequestHeadersA(m_request, "X-Private: 1\r\n", DWORD(-1), HTTP_ADDREQ_FLAG_ADD), 0);
  for (DWORD option : {INTERNET_OPTION_USERNAME, INTERNET_OPTION_PASSWORD, INTERNET_OPTION_PROXY_USERNAME,
                       INTERNET_OPTION_PROXY_PASSWORD})
    ASSERT_NE(InternetSetOptionA(m_request, option, "vessa-demo", 11), 0);
  ASSERT_NE(HttpSendRequestA(m_request, "X-Once: 1\r\n", DWORD(-1), nullptr, 0), 0);
  ReadAll(2048);
  ASSERT_NE(HttpSendRequestA(m_request, nullptr, 0, nullptr, 0), 0) << "a resend of the same request";
  ReadAll(2048);
  InternetCloseHandle(m_request);
  InternetCloseHandle(m_connect);
  Open();
  ASSERT_NE(HttpSendRequestA(m_request, nullptr, 0, nullptr, 0), 0);
  ReadAll(2048);
  auto requests = m_service.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].Header("Authorization"), "Basic dmVzc2EtZGVtbzp2ZXNzYS1kZW1v");
  EXPECT_EQ(requests[0].Header("X-Private"), "1");
  EXPECT_EQ(requests[0].Header("X-Once"), "1");
  EXPECT_EQ(requests[1].Header("X-Private"), "1") << "the request's own header stays for its resend";
  EXPECT_EQ(requests[1].Header("X-Once"), "") << "a send's extra header is for that send only";
  std::vector<std::pair<std::string, std::string>> bare = {
      {"Accept", "*/*"}, {"Host", m_service.HostPort()}, {"User-Agent", "test-agent"}};
  EXPECT_EQ(requests[2].Headers, bare);
  EXPECT_EQ(requests[2].RemotePort, requests[0].RemotePort) << "the connection was pooled";
}

// A proxy variable of the environment, pointing at a port that refuses: sessions that
// name their proxy, or none, never go to it; a bypass list spares the hosts it names.
// Lists may be separated by spaces as well as by semicolons.
TEST_F(WinInetTest, OnlyTheConfiguredSessionFollowsTheEnvironmentsProxy) {
  const test::RefusingPort refusing;
  const std::string host = m_service.HostPort();
  const std::string refused = "http://" + refusing.HostPort();
  for (const char* name : {"no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(name);
  ::setenv("http_proxy", refused.c_str(), 1);
  struct Case {
    DWORD access;
    std::string proxy, bypass, server;
    DWORD status;
    std::string target;  // as the stand-in saw it, empty: not reached
  } cases[] = {
      {INTERNET_OPEN_TYPE_DIRECT, "", "", "127.0.0.1", 200, "/"},
      {INTERNET_OPEN_TYPE_PRECONFIG, "", "", "127.0.0.1", 0, ""},
      {INTERNET_OPEN_TYPE_PROXY, "ftp=127.0.0.1:1 http=" + host, "", "api.example.com", 200, "http://"},
      {INTERNET_OPEN_TYPE_PROXY, "https=127.0.0.1:1;http=" + host, "", "api.example.com", 200, "http://"},
      {INTERNET_OPEN_TYPE_PROXY, refusing.HostPort(), "other.example.com 127.0.0.1", "127.0.0.1", 200, "/"},
      {INTERNET_OPEN_TYPE_PROXY, refusing.HostPort(), "other.example.com;127.0.0.1", "127.0.0.1", 200, "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.access << " " << c.proxy << " / " << c.bypass);
    m_service.ClearRequests();
    HINTERNET session = InternetOpenA("test-agent", c.access, c.proxy.empty() ? nullptr : c.proxy.c_str(),
                                      c.bypass.empty() ? nullptr : c.bypass.c_str(), 0);
    ASSERT_NE(session, 0u);
    Open(session, c.server.c_str());
    const BOOL sent = HttpSendRequestA(m_request, nullptr, 0, nullptr, 0);
    EXPECT_EQ(sent ? Status() : 0, c.status) << GetLastError();
    auto requests = m_service.Requests();
    if (c.target.empty()) {
      EXPECT_EQ(GetLastError(), ERROR_INTERNET_PROXY_CANNOT_CONNECT);
      EXPECT_TRUE(requests.empty());
    } else {
      ASSERT_EQ(requests.size(), 1u);
      EXPECT_EQ(requests[0].Target.rfind(c.target, 0), 0u) << requests[0].Target;
    }
    InternetCloseHandle(m_request);
    InternetCloseHandle(m_connect);
    InternetCloseHandle(session);
    m_request = m_connect = 0;
  }
  ::unsetenv("http_proxy");
}

// The reply limit holds the headers too: a server sending header after header is cut at
// the bound, however short its body.
TEST_F(WinInetTest, HeaderBytesCountAgainstTheReplyLimit) {
  test::LoopbackServer server([](const httplib::Request&, httplib::Response& res) {
    for (int i = 0; i < 100; ++i) res.set_header("X-Filler-" + std::to_string(i), std::string(100, 'h'));
    res.set_content("ok", "text/plain");
  });
  struct Case {
    std::uint64_t limit;
    bool whole;
  } cases[] = {{0, true}, {20000, true}, {3000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    if (m_request) InternetCloseHandle(m_request);
    if (m_connect) InternetCloseHandle(m_connect);
    m_connect = InternetConnectA(m_session, "127.0.0.1", static_cast<INTERNET_PORT>(server.Port()), nullptr,
                                 nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    m_request = HttpOpenRequestA(m_connect, "GET", "/", nullptr, nullptr, nullptr, 0, 0);
    ASSERT_NE(InternetSetOptionA(m_request, INTERNET_OPTION_REPLY_LIMIT, &c.limit, sizeof c.limit), 0);
    const BOOL sent = HttpSendRequestA(m_request, nullptr, 0, nullptr, 0);
    DWORD error = sent ? ERROR_SUCCESS : GetLastError();
    const std::string body = sent ? ReadAll(2048, nullptr, &error) : "";
    if (c.whole) {
      EXPECT_NE(sent, 0) << error;
      EXPECT_EQ(body, "ok");
      EXPECT_EQ(error, ERROR_SUCCESS);
    } else {
      EXPECT_EQ(body, "");
      EXPECT_EQ(error, ERROR_INTERNET_REPLY_TOO_LARGE);
    }
  }
}

TEST_F(WinInetTest, QueryInfoAsTextAndNumber) {
  Open();
  DWORD length = 0;
  char text[64];
  EXPECT_EQ(HttpQueryInfoA(m_request, HTTP_QUERY_STATUS_CODE, text, &length, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_HANDLE_STATE) << "no response before the send";
  ASSERT_NE(HttpSendRequestA(m_request, nullptr, 0, nullptr, 0), 0);
  length = 2;
  EXPECT_EQ(HttpQueryInfoA(m_request, HTTP_QUERY_STATUS_TEXT, text, &length, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(length, 3u);
  length = sizeof text;
  ASSERT_NE(HttpQueryInfoA(m_request, HTTP_QUERY_STATUS_TEXT, text, &length, nullptr), 0);
  EXPECT_STREQ(text, "OK");
  EXPECT_EQ(length, 2u);
  DWORD number = 0;
  length = sizeof number;
  ASSERT_NE(HttpQueryInfoA(m_request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &number, &length,
                           nullptr),
            0);
  EXPECT_EQ(number, ReadAll(2048).size());
}

TEST_F(WinInetTest, FailuresSetWinInetErrorNumbers) {
  DWORD timeout = 1000;
  char buffer[16];
  DWORD n = 0;
  EXPECT_EQ(InternetReadFile(12345, buffer, sizeof buffer, &n), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(HttpOpenRequestA(m_session, "GET", "/", nullptr, nullptr, nullptr, 0, 0), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
  EXPECT_EQ(InternetConnectA(m_session, "", 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  Open();
  EXPECT_EQ(HttpOpenRequestA(m_connect, "GET", "/a b", nullptr, nullptr, nullptr, 0, 0), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_INVALID_URL) << "a space would break the request line";
  EXPECT_EQ(InternetSetOptionA(m_request, 9999, &timeout, 4), 0);
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_INVALID_OPTION);
  EXPECT_EQ(InternetSetOptionA(m_request, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_BAD_OPTION_LENGTH);
  EXPECT_EQ(InternetReadFile(m_request, buffer, sizeof buffer, &n), 0);
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_HANDLE_STATE);
}

TEST_F(WinInetTest, ASilentServerTimesOut) {
  SetFault(Fault::Silent);
  Open();
  DWORD timeout = 1000;
  ASSERT_NE(InternetSetOptionA(m_request, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout), 0);
  ASSERT_NE(InternetSetOptionA(m_request, INTERNET_OPTION_SEND_TIMEOUT, &timeout, sizeof timeout), 0);
  EXPECT_EQ(HttpSendRequestA(m_request, nullptr, 0, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_TIMEOUT);
}

// A time-out below a second still bounds the wait; rounded down to none the send would
// hang, and the deadline (far above it) would end it with another number.
TEST_F(WinInetTest, ASubSecondTimeOutStillEndsTheWait) {
  SetFault(Fault::Silent);
  Open();
  DWORD timeout = 300, deadline = 20000;
  for (DWORD option : {INTERNET_OPTION_RECEIVE_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT})
    ASSERT_NE(InternetSetOptionA(m_request, option, &timeout, sizeof timeout), 0);
  ASSERT_NE(InternetSetOptionA(m_request, INTERNET_OPTION_SEND_DEADLINE, &deadline, sizeof deadline), 0);
  EXPECT_EQ(HttpSendRequestA(m_request, nullptr, 0, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_TIMEOUT);
}

// The reply limit: exactly the bound is read, then the read fails; nothing past it is kept.
TEST_F(WinInetTest, TheReplyLimitCutsTheBodyAtTheBound) {
  struct Case {
    Fault fault;
    size_t size;
  } cases[] = {{Fault::ExactSize, 5000}, {Fault::Endless, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    SetFault(c.fault, c.size);
    if (!m_request) Open();
    std::uint64_t limit = 3000;
    ASSERT_NE(InternetSetOptionA(m_request, INTERNET_OPTION_REPLY_LIMIT, &limit, sizeof limit), 0);
    ASSERT_NE(HttpSendRequestA(m_request, nullptr, 0, nullptr, 0), 0) << GetLastError();
    DWORD error = 0;
    std::string body = ReadAll(2048, nullptr, &error);
    EXPECT_EQ(error, ERROR_INTERNET_REPLY_TOO_LARGE);
    EXPECT_EQ(body.size(), limit);
    if (c.fault == Fault::ExactSize) {
      EXPECT_EQ(body, standin::BodyOfSize(c.size, "vessademo1").substr(0, limit));
    }
  }
  std::uint32_t narrow = 10;
  EXPECT_NE(InternetSetOptionA(m_request, INTERNET_OPTION_REPLY_LIMIT, &narrow, sizeof narrow), 0);
  EXPECT_EQ(InternetSetOptionA(m_request, INTERNET_OPTION_REPLY_LIMIT, &narrow, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_BAD_OPTION_LENGTH);
  std::uint64_t wide = 10;
  EXPECT_EQ(InternetSetOptionA(m_request, INTERNET_OPTION_SEND_DEADLINE, &wide, sizeof wide), 0);
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_BAD_OPTION_LENGTH);
}

TEST_F(WinInetTest, ABodyCutOffFailsTheReadAtTheCut) {
  SetFault(Fault::CloseMidBody);
  Open();
  ASSERT_NE(HttpSendRequestA(m_request, nullptr, 0, nullptr, 0), 0);
  EXPECT_EQ(Status(), 200u);
  DWORD error = 0;
  std::string body = ReadAll(16, nullptr, &error);
  EXPECT_EQ(error, ERROR_INTERNET_CONNECTION_ABORTED);
  EXPECT_EQ(body.rfind("{\"State\":true", 0), 0u);
}

TEST_F(WinInetTest, HandlesAreCountedAndOutliveTheirParents) {
  size_t base = InternetOpenHandleCount();
  Open();
  EXPECT_EQ(InternetOpenHandleCount(), base + 2);
  EXPECT_NE(InternetCloseHandle(m_session), 0);
  EXPECT_NE(InternetCloseHandle(m_connect), 0);
  EXPECT_EQ(InternetOpenHandleCount(), base);
  ASSERT_NE(HttpSendRequestA(m_request, nullptr, 0, nullptr, 0), 0);
  EXPECT_EQ(Status(), 200u);
  EXPECT_NE(InternetCloseHandle(m_request), 0);
  EXPECT_EQ(InternetCloseHandle(m_request), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(InternetOpenHandleCount(), base - 1);
  m_session = m_connect = m_request = 0;
}

// A TLS server whose certificate signs itself: no trusted issuer.
TEST(WinInetTlsTest, AnUntrustedCertificateFailsTheSendWith12045) {
  EVP_PKEY* key = EVP_RSA_gen(2048);
  ASSERT_NE(key, nullptr);
  X509* cert = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                             -1, -1, 0);
  X509_set_issuer_name(cert, name);
  ASSERT_GT(X509_sign(cert, key, EVP_sha256()), 0);
  {
    httplib::SSLServer server(cert, key);
    server.Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("secret", "text/plain");
    });
    int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    HINTERNET session = InternetOpenA("t", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    HINTERNET connect = InternetConnectA(session, "127.0.0.1", static_cast<INTERNET_PORT>(port), nullptr,
                                         nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    HINTERNET request =
        HttpOpenRequestA(connect, "GET", "/", nullptr, nullptr, nullptr, INTERNET_FLAG_SECURE, 0);
    EXPECT_EQ(HttpSendRequestA(request, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INVALID_CA);
    InternetCloseHandle(request);
    InternetCloseHandle(connect);
    InternetCloseHandle(session);
    server.stop();
    serving.join();
  }
  X509_free(cert);
  EVP_PKEY_free(key);
}

}  // namespace
}  // namespace vessa
