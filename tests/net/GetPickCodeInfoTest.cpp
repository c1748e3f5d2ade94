// GetPickCodeInfo against the stand-in service over loopback HTTP.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "net/mGetJson.h"
#include "platform/internet/CodePage.h"
#include "tests/support/Loopback.h"
#include "tests/support/RecordingDialogs.h"
#include "text/Utf.h"
#include "tools/StandIn.h"

namespace vessa::mGetJson {
namespace {

using standin::Fault;

// The same code is written out as vessademo1 in the expected targets and bodies, which must change
// along with it.
constexpr char16_t kDemoCode[] = u"vessademo1";
// Matches the Credential given in SetUp: that one word goes out as both user and password.
constexpr char kBasicDemo[] = "Basic dmVzc2EtZGVtbzp2ZXNzYS1kZW1v";  // vessa-demo:vessa-demo

// Each test gets its own service on loopback and a new session. Queries made through Query and
// Reply work on the namespace's own handles, and LastFailure and LastReplyFacts tell about the
// latest of them.
class GetPickCodeInfoTest : public ::testing::Test {
 protected:
  // The service is started before its address goes into the config. A failed ASSERT in here makes
  // gtest skip the test body, so no test runs without a service or a session.
  void SetUp() override {
    ASSERT_TRUE(m_service.Start());
    ASSERT_TRUE(OpenSession());
    m_config.ApiHost = ToUtf16(m_service.HostPort());
    m_config.Checksum = u"abc1234";
    m_config.Credential = u"vessa-demo";
    m_config.CodePage = "UTF-8";
    // The lambda captures the fixture and appends to m_diagnostics, so tests can count the texts
    // as well as read them.
    m_config.Diagnostic = [this](std::u16string_view text) { m_diagnostics.emplace_back(text); };
  }
  // Runs before the members are destroyed, so the client's handles go before the service does.
  // Some tests have closed the handles already, so a second close has to be harmless.
  void TearDown() override { CloseHandles(); }

  // Starts from the options in force and replaces three of them. Size and delay are written on
  // each call, so a call that leaves them out puts 2048 and 50 back.
  void SetFault(Fault fault, size_t size = 2048, int delayMs = 50) {
    standin::Options o = m_service.GetOptions();
    o.Mode = fault;
    o.BodySize = size;
    o.SlowDelayMs = delayMs;
    m_service.SetOptions(o);
  }
  // Polls until the service has seen a request.
  bool RequestArrives() {
    // Bounds the wait, so a request that does not come gives false instead of a hanging test.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (m_service.Requests().empty())
      if (std::chrono::steady_clock::now() > deadline)
        return false;
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return true;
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

// Pins the request as it reaches the server, so a header or parameter that is added, dropped or
// renamed fails here.
TEST_F(GetPickCodeInfoTest, SendsTheExactRequestAndReturnsTheBody) {
  std::string reply = Reply();
  EXPECT_NE(reply.find("\"FileName\":\"演示文件一.txt\""), std::string::npos) << reply;

  auto requests = m_service.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.Method, "GET");
  // Code and checksum come from the test, while version=1164 is set nowhere in this fixture and is
  // supplied by the client.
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
  // One switch on and one off for the query. The test without a session expects the same pair, so
  // an early return must switch it off too.
  EXPECT_EQ(m_dialogs.Hourglass, (std::vector<bool>{true, false}));
  EXPECT_EQ(m_dialogs.Log, std::vector<std::string>{});
  EXPECT_TRUE(m_diagnostics.empty());
}

TEST_F(GetPickCodeInfoTest, BodiesAroundTheChunkSizeComeBackWhole) {
  // One byte below, at and above 2048, then a size that takes several chunks: 5000 is 2048 + 2048
  // + 904. At exactly 2048 a full chunk is also the last, so a full read does not mean that more
  // follows.
  for (size_t size : {2047u, 2048u, 2049u, 5000u}) {
    SCOPED_TRACE(size);
    standin::Options o = m_service.GetOptions();
    o.Mode = Fault::ExactSize;
    o.BodySize = size;
    m_service.SetOptions(o);
    std::string reply = Reply();
    EXPECT_EQ(reply.size(), size);
    // The length alone would not show chunks joined in the wrong order or one repeated in place of
    // another.
    EXPECT_EQ(reply, standin::BodyOfSize(size, "vessademo1"));
  }
}

TEST_F(GetPickCodeInfoTest, NonAsciiBytesReadInTheConfiguredCodePage) {
  SetFault(Fault::CodePageReply);  // the stand-in writes GBK
  m_config.CodePage = "GBK";
  std::u16string reply = Query();
  EXPECT_NE(reply.find(standin::kCodePageFileName), std::u16string::npos) << ToUtf8(reply);

  // The fault is unchanged, so the same GBK bytes arrive and just their reading differs.
  m_config.CodePage = "UTF-8";  // the wrong code page: no crash, replacement characters
  reply = Query();
  EXPECT_EQ(reply.find(standin::kCodePageFileName), std::u16string::npos);
  EXPECT_NE(reply.find(u'\uFFFD'), std::u16string::npos);
}

// The first send goes out bare. The 401 makes the client send again with the credential, and the
// body of that second answer is the result.
TEST_F(GetPickCodeInfoTest, Answers401WithTheCredentialAsUserAndPassword) {
  SetFault(Fault::Unauthorized401);
  std::string reply = Reply();
  EXPECT_NE(reply.find("\"State\":true"), std::string::npos) << reply;
  auto requests = m_service.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Header("Authorization"), "");
  EXPECT_EQ(requests[1].Header("Authorization"), kBasicDemo);
  // The client's port identifies the connection: a new connection for the second send would show
  // another one.
  EXPECT_EQ(requests[0].RemotePort, requests[1].RemotePort) << "the second send reuses the connection";
}

TEST_F(GetPickCodeInfoTest, Answers407ThroughTheEnvironmentsProxy) {
  SetFault(Fault::ProxyAuth407);
  // The session takes its proxy when it opens, so the one from SetUp is closed first and a new one
  // opened after the environment is set.
  CloseHandles();
  std::string proxy = "http://" + m_service.HostPort();
  ::setenv("http_proxy", proxy.c_str(), 1);
  ::unsetenv("no_proxy");
  ::unsetenv("NO_PROXY");
  ASSERT_TRUE(OpenSession());
  m_config.ApiHost = u"api.example.com";  // never resolved: the proxy answers
  // The variable is removed right after the query, because a session opened later in this process
  // would otherwise take the proxy too.
  std::string reply = Reply();
  ::unsetenv("http_proxy");
  EXPECT_NE(reply.find("\"State\":true"), std::string::npos) << reply;
  auto requests = m_service.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // A proxy is sent the full URL as the target, where the server itself gets just the path and
  // query.
  EXPECT_EQ(requests[0].Target.rfind("http://api.example.com/?ct=upload_api&", 0), 0u) << requests[0].Target;
  EXPECT_EQ(requests[0].Header("Proxy-Authorization"), "");
  EXPECT_EQ(requests[1].Header("Proxy-Authorization"), kBasicDemo);
  // The credential answers the one who asked: after a 407 it goes into the proxy's header and not
  // into the one for the server behind it.
  EXPECT_EQ(requests[1].Header("Authorization"), "");
}

// A server that refuses each time must not keep the query going. After the bound the last
// refusal's body is returned like any other answer.
TEST_F(GetPickCodeInfoTest, EndlessAuthenticationStopsAfterTheBound) {
  struct Case {
    Fault fault;
    std::string lastBody;  // the stand-in numbers its answers from 1
  } cases[] = {
      {Fault::Unauthorized401Always, "401 unauthorized, answer 4\n"},
      {Fault::ProxyAuth407Always, "407 proxy authentication required, answer 8\n"},
  };
  // The numbers in the expected bodies rest on this bound, so changing it stops the build here
  // until they are adapted.
  static_assert(kResendBound == 3);
  for (const Case& c : cases) {
    m_service.ClearRequests();
    SetFault(c.fault);
    EXPECT_EQ(Reply(), c.lastBody);
    // The first send and three resends make four.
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
    // Just the start is compared. A reply shorter than that gives a shorter substr and fails the
    // comparison without throwing.
    EXPECT_EQ(reply.substr(0, c.start.size()), c.start) << reply;
  }
}

// Beside the body the query keeps the status line, the media type, the size and whether
// the body broke off.
TEST_F(GetPickCodeInfoTest, AnswersKeepTheirStatusTypeSizeAndCut) {
  struct Case {
    Fault fault;
    DWORD status;
    std::string reason, type;
    bool cut;
  } cases[] = {
      {Fault::None, 200, "OK", "application/json", false},
      {Fault::ServerError500, 500, "Internal Server Error", "text/plain", false},
      {Fault::NotFound404, 404, "Not Found", "text/plain", false},
      {Fault::Html, 200, "OK", "text/html", false},
      {Fault::CloseMidBody, 200, "OK", "application/json", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type + " " + std::to_string(c.status));
    SetFault(c.fault);
    const std::string reply = Reply();
    const ReplyFacts& facts = LastReplyFacts();
    EXPECT_EQ(facts.Status, c.status);
    EXPECT_EQ(facts.Reason, c.reason);
    EXPECT_EQ(facts.ContentType, c.type);
    EXPECT_EQ(facts.CutOff, c.cut);
    // Bytes counts the body as received, while reply is that body decoded and encoded again. The
    // sizes agree because both conversions use UTF-8.
    EXPECT_EQ(facts.Bytes, reply.size());
    // An error status or a cut body is still an answer, so neither counts as a failure of the
    // query.
    EXPECT_FALSE(LastFailure().Failed());
  }
  // With the service gone the next query gets no answer, which shows that the facts are reset and
  // not left over from the last case.
  m_service.Stop();
  EXPECT_EQ(Reply(), "");
  EXPECT_EQ(LastReplyFacts().Status, 0u) << "a failed query keeps nothing of the one before";
}

TEST_F(GetPickCodeInfoTest, PickCodeIsPercentEncoded) {
  // Only ASCII letters and digits pass unencoded; the marks a URL would leave alone too.
  Reply(u"a&b c/é-_.~Z9");
  auto requests = m_service.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // The é goes out as its two UTF-8 bytes, %C3%A9. An unencoded & would end pickcode early and
  // start a parameter of its own.
  EXPECT_NE(requests[0].Target.find("pickcode=a%26b%20c%2F%C3%A9%2D%5F%2E%7EZ9&checksum=abc1234&"),
            std::string::npos)
      << requests[0].Target;
}

TEST_F(GetPickCodeInfoTest, NoSessionGivesEmptyTextWithoutOpeningAHandle) {
  CloseHandles();
  // Counted after the session is closed, so equal counts mean that the query opened neither a
  // session nor a connection by itself.
  size_t before = InternetOpenHandleCount();
  EXPECT_EQ(Query(), u"");
  EXPECT_EQ(InternetOpenHandleCount(), before);
  EXPECT_TRUE(m_service.Requests().empty());
  EXPECT_EQ(m_dialogs.Log, std::vector<std::string>{});
  EXPECT_EQ(m_dialogs.Hourglass, (std::vector<bool>{true, false}));
  ASSERT_EQ(m_diagnostics.size(), 1u);
  // The missing session is reported under the step that should have made it. No call failed during
  // the query, so the error number is 0.
  EXPECT_EQ(m_diagnostics[0], u"InternetOpen 出错代码: 0.");
}

TEST_F(GetPickCodeInfoTest, OnlyTheLatestQuerysHandlesStayOpen) {
  size_t base = InternetOpenHandleCount();  // the session
  Query();
  // Kept aside because the second query overwrites both variables.
  HINTERNET firstConnect = hConnect, firstRequest = hRequest;
  EXPECT_EQ(InternetOpenHandleCount(), base + 2);
  Query(u"vessademo2");
  // Still two above the session: the second query released the first one's pair before or while
  // opening its own.
  EXPECT_EQ(InternetOpenHandleCount(), base + 2);
  EXPECT_NE(hRequest, 0u);
  EXPECT_NE(hConnect, 0u);
  // Closing returns 0 for a handle that is no longer open, so the 0 proves the release.
  EXPECT_EQ(InternetCloseHandle(firstRequest), 0) << "the first request was released";
  EXPECT_EQ(InternetCloseHandle(firstConnect), 0);
  auto requests = m_service.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].RemotePort, requests[1].RemotePort) << "the session keeps the connection alive";

  CloseHandles();
  // The base included the session, so closing it as well leaves one less than the base.
  EXPECT_EQ(InternetOpenHandleCount(), base - 1);
  EXPECT_EQ(hSession, 0u);
}

TEST_F(GetPickCodeInfoTest, FailedStepsGiveEmptyTextAndTheirDiagnostic) {
  // Stays in scope for the whole test, since its address is used as the closed port.
  const test::RefusingPort refusing;
  const std::u16string closed = ToUtf16(refusing.HostPort());

  struct Case {
    std::u16string host;
    // Names the step that failed. An empty host or a port above 65535 is turned down by
    // InternetConnect, while a refusing port shows up at the send, where the connection is really
    // made.
    std::u16string diagnostic;
  } cases[] = {
      {closed, u"HttpSendRequest 出错代码: 12029."},
      {u"", u"InternetConnect 出错代码: 87."},
      {u"127.0.0.1:99999", u"InternetConnect 出错代码: 87."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.host));
    // Emptied for each case, so that the count of one below means one text per failed query.
    m_diagnostics.clear();
    m_config.ApiHost = c.host;
    EXPECT_EQ(Query(), u"");
    ASSERT_EQ(m_diagnostics.size(), 1u);
    EXPECT_EQ(m_diagnostics[0], c.diagnostic);
  }
  EXPECT_EQ(m_dialogs.Log, std::vector<std::string>{});
}

TEST_F(GetPickCodeInfoTest, ABodyCutOffByTheServerKeepsWhatArrived) {
  // Fetched before the fault is set, as the measure for the cut reply. Half is taken in UTF-8
  // bytes and rounded down.
  std::string full = Reply();
  SetFault(Fault::CloseMidBody);
  EXPECT_EQ(Reply(), full.substr(0, full.size() / 2));
}

// A reply past the bound fails the query and keeps nothing; one of exactly the bound is
// whole.
TEST_F(GetPickCodeInfoTest, RepliesPastTheBoundFailTheQuery) {
  m_config.MaxReplyBytes = 10000;
  // 10000 and 10001 sit on either side of the bound. The endless body has no last byte, so that
  // case ends just because reading stops at the bound.
  struct Case {
    Fault fault;
    size_t size;
    bool whole;
  } cases[] = {
      {Fault::ExactSize, 10000, true},
      {Fault::ExactSize, 10001, false},
      {Fault::ExactSize, 3 << 20, false},
      {Fault::Endless, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.fault) << " " << c.size);
    SetFault(c.fault, c.size);
    std::string reply = Reply();
    if (c.whole) {
      EXPECT_EQ(reply, standin::BodyOfSize(c.size, "vessademo1"));
      EXPECT_FALSE(LastFailure().Failed());
      continue;
    }
    EXPECT_EQ(reply, "");
    // The 10000 in the words is the limit stored with the failure, which came from MaxReplyBytes.
    EXPECT_EQ(DescribeFailure(LastFailure()),
              "reply larger than 10000 bytes (InternetReadFile, error 12901)");
  }
  EXPECT_EQ(m_diagnostics.back(), u"InternetReadFile 出错代码: 12901.");
}

// The whole query's deadline holds over a server that keeps sending a little (which the
// per-step time-outs never end) and over one that says nothing.
TEST_F(GetPickCodeInfoTest, TheDeadlineEndsADrippingOrSilentServer) {
  m_config.DeadlineMs = 1500;
  // A dripping server's headers come at once, so the deadline ends the reading; on a
  // loaded machine they may come late enough for it to end the sending instead.
  struct Case {
    Fault fault;
    std::vector<std::string> steps;
  } cases[] = {
      {Fault::Drip, {"InternetReadFile", "HttpSendRequest"}},
      {Fault::Silent, {"HttpSendRequest"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    SetFault(c.fault, 0, 100);  // 2 bytes every 100 ms: some 20 s for the reply
    EXPECT_EQ(Reply(), "");
    // A copy, so the checks do not depend on a record that the next query replaces.
    const QueryFailure failure = LastFailure();
    EXPECT_NE(std::find(c.steps.begin(), c.steps.end(), failure.Step), c.steps.end()) << failure.Step;
    EXPECT_EQ(failure.Error, ERROR_INTERNET_SEND_DEADLINE);
    EXPECT_EQ(DescribeFailure(failure),
              "no complete reply within the query's deadline of 1500 ms (" + failure.Step + ", error 12902)");
  }
  m_config.DeadlineMs = 120000;
  // Here the limit is passed in by hand. 120000 is a whole number of seconds and reads as 120 s,
  // while 1500 above is not and stays in milliseconds.
  EXPECT_EQ(DescribeFailure({"HttpSendRequest", ERROR_INTERNET_SEND_DEADLINE, 120000}),
            "no complete reply within the query's deadline of 120 s (HttpSendRequest, error 12902)");
}

TEST_F(GetPickCodeInfoTest, ACancelFromAnotherThreadEndsTheQuery) {
  SetFault(Fault::Silent);
  std::atomic<bool> cancel{false};
  // The config holds a pointer, so the flag has to outlive the query that reads it.
  m_config.Cancel = &cancel;
  // A future from std::async waits in its destructor. Even when an ASSERT leaves the test early,
  // the captured locals therefore outlive the thread.
  auto query = std::async(std::launch::async, [&] {
    // The thread has handles of its own and leaves the fixture's session alone. The failure is
    // therefore read from line and not from LastFailure.
    QueryHandles line;
    OpenSession(line);
    std::u16string reply = GetPickCodeInfo(kDemoCode, m_config, nullptr, line);
    CloseHandles(line);
    return std::pair{reply, line.Failure};
  });
  // Waits until the request is out, so the cancel hits a query that is waiting for its answer and
  // not one that has yet to start.
  ASSERT_TRUE(RequestArrives());
  cancel = true;
  // Well inside the 60 s time-outs, however loaded the machine.
  ASSERT_EQ(query.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  auto [reply, failure] = query.get();
  EXPECT_EQ(reply, u"");
  EXPECT_EQ(DescribeFailure(failure), "cancelled (HttpSendRequest, error 12017)");

  // Set before the query: nothing goes out.
  m_service.ClearRequests();
  // The flag is still true from above, and this query runs on the fixture's own session.
  EXPECT_EQ(Query(), u"");
  EXPECT_EQ(LastFailure().Error, ERROR_INTERNET_OPERATION_CANCELLED);
  EXPECT_TRUE(m_service.Requests().empty());
}

// Each send after a 401 gets what is left of the query's deadline, not all of it again:
// the first answer takes two thirds of it, and the second never comes.
TEST_F(GetPickCodeInfoTest, AResendGetsWhatIsLeftOfTheDeadline) {
  constexpr auto kFirstAnswer = std::chrono::milliseconds(2000);
  constexpr DWORD kDeadline = 3000;
  // Atomic because the handler runs on the server's threads while the test reads the count.
  std::atomic<int> served{0};
  // The handler calls Pause on the server it belongs to, so the variable must exist before the
  // server is built. The optional allows that, and emplace then constructs it in place.
  std::optional<test::LoopbackServer> server;
  server.emplace([&](const httplib::Request&, httplib::Response& res) {
    if (served++ == 0) {
      server->Pause(kFirstAnswer);
      res.status = 401;
      res.set_header("WWW-Authenticate", "Basic realm=\"vessa\"");
      res.set_content("401\n", "text/plain");
    } else {
      server->Pause(std::chrono::seconds(60));  // until the server stops
      res.status = 503;
    }
  });
  m_config.ApiHost = ToUtf16(server->HostPort());
  m_config.DeadlineMs = kDeadline;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(Reply(), "");
  const auto took = std::chrono::steady_clock::now() - started;
  // Two requests show that the resend really went out, so the deadline ended the second wait and
  // not the first.
  EXPECT_EQ(served, 2);
  EXPECT_EQ(LastFailure().Error, ERROR_INTERNET_SEND_DEADLINE) << DescribeFailure(LastFailure());
  // The whole deadline again would end the query some 2 s later.
  EXPECT_LT(took, std::chrono::milliseconds(kDeadline + 1000));
  // The server is a local and is destroyed before TearDown runs, so the client's handles to it are
  // closed here first.
  CloseHandles();
}

// Each cause of a failed query in its own words, through real loopback failures.
TEST_F(GetPickCodeInfoTest, FailuresSayWhy) {
  const test::RefusingPort refusing;
  const std::string closed = refusing.HostPort();
  struct Case {
    std::string name;
    // Changes just what its case needs, on top of the defaults that the loop puts back before each
    // call.
    std::function<void()> setUp;
    std::string words;
  } cases[] = {
      {"refused", [&] { m_config.ApiHost = ToUtf16(closed); },
       "connection refused or host unreachable (HttpSendRequest, error 12029)"},
      // A sub-second time-out holds; rounded down to none the deadline would end it.
      {"timed out",
       [&] {
         SetFault(Fault::Silent);
         m_config.TimeoutMs = 500;
         m_config.DeadlineMs = 20000;
       },
       "no answer within 500 ms (HttpSendRequest, error 12002)"},
      {"proxy refused",
       [&] {
         ::setenv("http_proxy", ("http://" + closed).c_str(), 1);
         m_config.ApiHost = u"api.example.com";
       },
       "proxy refused the connection or is unreachable (HttpSendRequest, error 12904)"},
      {"proxy refused the credential",
       [&] {
         SetFault(Fault::ProxyAuth407Always);
         ::setenv("http_proxy", ("http://" + m_service.HostPort()).c_str(), 1);
         m_config.ApiHost = u"api.example.com";
       },
       "proxy refused the credential (HTTP 407) (HttpSendRequest, error 12906)"},
      {"server refused the credential", [&] { SetFault(Fault::Unauthorized401Always); },
       "server refused the credential (HTTP 401) (HttpSendRequest, error 12905)"},
  };
  ::unsetenv("no_proxy");
  ::unsetenv("NO_PROXY");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases change host, time-outs, fault and proxy. Each one starts from a closed session and
    // default settings so that nothing carries over.
    CloseHandles();
    ::unsetenv("http_proxy");
    m_config.ApiHost = ToUtf16(m_service.HostPort());
    m_config.TimeoutMs = kTimeoutMs;
    m_config.DeadlineMs = kDeadlineMs;
    SetFault(Fault::None);
    // Has to come before OpenSession, because some cases set the proxy variable that the session
    // reads when it opens.
    c.setUp();
    ASSERT_TRUE(OpenSession());  // the session takes the environment's proxy
    std::string reply = Reply();
    ::unsetenv("http_proxy");
    EXPECT_EQ(DescribeFailure(LastFailure()), c.words);
    // The two rows about a credential are those where an answer arrived. They report a failure and
    // still return a body, unlike the others.
    if (c.words.find("credential") != std::string::npos)
      EXPECT_NE(reply, "") << "the refused answer's body is still the result";
    else
      EXPECT_EQ(reply, "");
  }
}

// Causes a loopback test cannot bring about without name service or TLS on the API.
TEST(DescribeFailureTest, WordsForEachCause) {
  struct Case {
    // An empty step is written as "query", and an error without words of its own becomes "the
    // query failed" with its number.
    QueryFailure failure;
    std::string words;
  } cases[] = {
      {{"HttpSendRequest", ERROR_INTERNET_NAME_NOT_RESOLVED},
       "host not found (HttpSendRequest, error 12007)"},
      {{"HttpSendRequest", ERROR_INTERNET_PROXY_NOT_RESOLVED},
       "proxy not found (HttpSendRequest, error 12903)"},
      {{"HttpSendRequest", ERROR_INTERNET_INVALID_CA},
       "certificate not trusted (HttpSendRequest, error 12045)"},
      {{"InternetReadFile", ERROR_INTERNET_REPLY_TOO_LARGE, 4u << 20},
       "reply larger than 4194304 bytes (InternetReadFile, error 12901)"},
      {{"", 99999}, "the query failed (query, error 99999)"},
  };
  for (const Case& c : cases) EXPECT_EQ(DescribeFailure(c.failure), c.words);
}

// A text without a port gets 80. One whose port is missing after the colon, zero, not a number or
// above 65535 keeps its host and gets port 0, so 0 marks a port that cannot be used.
TEST(SplitHostPortTest, HostAndOptionalPort) {
  struct Case {
    // An IPv6 address needs brackets to carry a port, and they are stripped from the host. Without
    // them ::1 is taken whole, so its last part is not read as port 1.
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
      {"host:65535", "host", 65535},
      {"[::1]:65535", "::1", 65535},
      {"host:1", "host", 1},
  };
  for (const Case& c : cases) {
    HostPort hp = SplitHostPort(c.in);
    EXPECT_EQ(hp.Host, c.host) << c.in;
    EXPECT_EQ(hp.Port, c.port) << c.in;
  }
}

}  // namespace
}  // namespace vessa::mGetJson
