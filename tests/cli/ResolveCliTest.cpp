// vessa-cli resolve as a child process, against the stand-in service on loopback.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "json/JSON.h"
#include "tests/cli/ScriptCliRunner.h"
#include "tests/support/StandIn.h"
#include "text/Utf.h"

namespace vessa {
namespace {

using test::RunCli;

class ResolveCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_service.Start());
    // No user's settings file may leak in.
    m_dir = ::testing::TempDir() + "vessa-resolve-" + std::to_string(::getpid());
    std::filesystem::create_directories(m_dir);
    ::setenv("XDG_CONFIG_HOME", m_dir.c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }

  void SetFault(standin::Fault fault) {
    standin::Options o = m_service.GetOptions();
    o.Mode = fault;
    m_service.SetOptions(o);
  }
  std::string WriteSettings(const std::string& json) {
    std::string path = m_dir + "/s.json";
    std::ofstream(path) << json;
    return path;
  }

  standin::Service m_service;
  std::string m_dir;
};

std::string DemoResult(const std::string& base, const std::string& code, const std::string& name,
                       const std::string& sha1) {
  std::string out = "文件名：" + name + "\nSHA1值：" + sha1 + "\n";
  const char* labels[] = {"电信链接：", "网通链接：", "备份链接："};
  const char* sites[] = {"telecom", "netcom", "backup"};
  for (int i = 0; i < 3; ++i)
    out += std::string(labels[i]) + base + "/files/" + sites[i] + "/" + code + "/" + code + ".txt\n";
  return out;
}

TEST_F(ResolveCliTest, DemoResolvesTheDemoLinkInProcess) {
  auto r = RunCli({"resolve", "--demo"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("文件名：演示文件一."
                        "txt\nSHA1值：1F0A797B72AB78079C3DC95771E0C30C4DBD610E\n电信链接：http://127.0.0.1:",
                        0),
            0u)
      << r.out;
  EXPECT_EQ(r.err, "");
}

TEST_F(ResolveCliTest, PrintsResultsAndTheWindowsMessages) {
  std::string host = m_service.HostPort();
  auto r = RunCli({"resolve", "--api-host", host, "vessademo1", "http://share2.example.com/file/vessademo2",
                   "nosuchcode", " http://share1.example.com/file/ "});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, DemoResult(m_service.BaseUrl(), "vessademo1", "演示文件一.txt",
                              "1F0A797B72AB78079C3DC95771E0C30C4DBD610E") +
                       "\n" +
                       DemoResult(m_service.BaseUrl(), "vessademo2", "演示文件二.txt",
                                  "6866491876F4FF73702D03E64BD20261E19EBD70"));
  EXPECT_EQ(r.err,
            "vessa-cli resolve: \"nosuchcode\": 出错信息：提取码不存在或已过期\n"
            "vessa-cli resolve: \" http://share1.example.com/file/ \" holds no pick code\n");
  EXPECT_EQ(m_service.Requests().size(), 3u) << "no query for an empty pick code";
}

TEST_F(ResolveCliTest, ReadsInputLinesSkippingBlankOnes) {
  std::string host = m_service.HostPort();
  auto r = RunCli({"resolve", "--api-host", host}, "vessademo1\r\n\n  \t \nvessademo2\n");
  EXPECT_EQ(r.status, 0) << r.err;
  auto requests = m_service.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[0].Target.find("pickcode=vessademo1&"), std::string::npos);
  EXPECT_NE(requests[1].Target.find("pickcode=vessademo2&"), std::string::npos);
}

TEST_F(ResolveCliTest, JsonLinesNameEachOutcome) {
  struct Case {
    standin::Fault fault;
    std::string input, outcome;
  } cases[] = {
      {standin::Fault::None, "vessademo1", "result"},
      {standin::Fault::None, "nosuchcode", "serviceFailure"},
      {standin::Fault::None, "  ", "emptyPickCode"},
      {standin::Fault::Html, "vessademo1", "noReplyObject"},
      {standin::Fault::CutOff, "vessademo1", "parseError"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outcome);
    SetFault(c.fault);
    auto r = RunCli({"resolve", "--json", "--api-host", m_service.HostPort(), c.input});
    EXPECT_EQ(r.status, c.outcome == "result" ? 0 : 1);
    ASSERT_EQ(r.out.back(), '\n');
    Value line = ParseJson(ToUtf16(r.out));
    ASSERT_TRUE(LastParseError().empty()) << r.out;
    const Dictionary* d = line.AsDictionary();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(ToUtf8(d->Item(u"outcome").AsText()), c.outcome);
    EXPECT_EQ(ToUtf8(d->Item(u"input").AsText()), c.input);
    for (const char16_t* key :
         {u"pickCode", u"fileName", u"sha1", u"telecomUrl", u"netcomUrl", u"backupUrl", u"message"})
      EXPECT_TRUE(d->Item(key).IsText()) << ToUtf8(key);
    if (c.outcome == "result") {
      EXPECT_EQ(d->Item(u"fileName").AsText(), u"演示文件一.txt");
      EXPECT_EQ(ToUtf8(d->Item(u"backupUrl").AsText()),
                m_service.BaseUrl() + "/files/backup/vessademo1/vessademo1.txt");
    }
    if (c.outcome == "serviceFailure") {
      EXPECT_EQ(d->Item(u"message").AsText(), standin::kUnknownCodeMessage);
    }
  }
}

TEST_F(ResolveCliTest, TheCredentialAnswers401AndIsNeverPrinted) {
  SetFault(standin::Fault::Unauthorized401);
  standin::Options o = m_service.GetOptions();
  o.Credential = "s3cret-cred";
  m_service.SetOptions(o);
  std::string settings =
      WriteSettings("{\"credential\": \"s3cret-cred\", \"apiHost\": \"" + m_service.HostPort() + "\"}");
  auto r = RunCli({"resolve", "--verbose", "--settings", settings, "vessademo1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("credential = (set)"), std::string::npos) << r.err;
  EXPECT_EQ((r.out + r.err).find("s3cret"), std::string::npos);
}

// Without --verbose, a failure names its input and says why in words.
TEST_F(ResolveCliTest, FailuresNameTheirInputAndCause) {
  const std::string host = m_service.HostPort();
  SetFault(standin::Fault::Html);
  auto html =
      RunCli({"resolve", "--api-host", host, "vessademo1", "http://share1.example.com/file/vessademo2"});
  EXPECT_EQ(html.status, 1);
  EXPECT_EQ(html.err,
            "vessa-cli resolve: \"vessademo1\": no reply object from " + host +
                "\n"
                "vessa-cli resolve: \"http://share1.example.com/file/vessademo2\": no reply object from " +
                host + "\n");
  SetFault(standin::Fault::Endless);
  auto endless = RunCli({"resolve", "--api-host", host, "vessademo1"});
  EXPECT_EQ(endless.status, 1);
  EXPECT_EQ(
      endless.err.rfind(
          "vessa-cli resolve: \"vessademo1\": no reply object from " + host + ": reply larger than ", 0),
      0u)
      << endless.err;
  m_service.Stop();
  auto r = RunCli({"resolve", "--api-host", host, "vessademo1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "vessa-cli resolve: \"vessademo1\": no reply object from " + host +
                       ": connection refused or host unreachable (HttpSendRequest, error 12029)\n");
  auto json = RunCli({"resolve", "--json", "--api-host", host, "vessademo1"});
  EXPECT_NE(
      json.out.find("\"failure\":\"connection refused or host unreachable (HttpSendRequest, error 12029)\""),
      std::string::npos)
      << json.out;
}

TEST_F(ResolveCliTest, UsageAndSettingsErrorsExitWith2) {
  std::string broken = WriteSettings("{\n  \"credential\": \"s3cret\",\n  \"apiHost\" \"x\" }");
  struct Case {
    std::vector<std::string> args;
    std::string errStart;
  } cases[] = {
      {{"resolve", "--settings", broken, "x"}, "vessa-cli resolve: " + broken + ":3:"},
      {{"resolve", "--settings", m_dir + "/missing.json", "x"},
       "vessa-cli resolve: " + m_dir + "/missing.json: cannot"},
      {{"resolve", "--api-host", "h:70000", "x"}, "vessa-cli resolve: --api-host must be"},
      {{"resolve", "--bogus"}, "vessa-cli resolve: unknown option '--bogus'"},
      {{"resolve", "--settings"}, "vessa-cli resolve: option '--settings' needs a value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.errStart);
    const test::CliResult r = RunCli(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind(c.errStart, 0), 0u) << r.err;
    EXPECT_EQ(r.err.find("s3cret"), std::string::npos);
    EXPECT_TRUE(m_service.Requests().empty());
  }
}

std::string Demo1(const std::string& base) {
  return DemoResult(base, "vessademo1", "演示文件一.txt", "1F0A797B72AB78079C3DC95771E0C30C4DBD610E");
}
std::string Demo2(const std::string& base) {
  return DemoResult(base, "vessademo2", "演示文件二.txt", "6866491876F4FF73702D03E64BD20261E19EBD70");
}

std::vector<std::string> PickCodes(const std::vector<standin::RecordedRequest>& requests) {
  std::vector<std::string> codes;
  for (const auto& q : requests) {
    const auto at = q.Target.find("pickcode=") + 9;
    codes.push_back(q.Target.substr(at, q.Target.find('&', at) - at));
  }
  return codes;
}

// "-" stands for the lines of standard input where it stands among the links; with
// --demo, piped links are resolved and the demo link only stands in for none.
TEST_F(ResolveCliTest, StandardInputByDashAndWithDemo) {
  const std::string host = m_service.HostPort();
  auto r = RunCli({"resolve", "--api-host", host, "vessademo2", "-", "nosuchcode"}, "vessademo1\n\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(PickCodes(m_service.Requests()),
            (std::vector<std::string>{"vessademo2", "vessademo1", "nosuchcode"}));
  EXPECT_EQ(r.out, Demo2(m_service.BaseUrl()) + "\n" + Demo1(m_service.BaseUrl()));

  auto demo = RunCli({"resolve", "--demo"}, "http://share1.example.com/file/vessademo2\nnosuchcode\n");
  EXPECT_EQ(demo.status, 1);
  EXPECT_EQ(demo.out.rfind("文件名：演示文件二.txt\n", 0), 0u) << demo.out;
  EXPECT_EQ(demo.out.find("演示文件一"), std::string::npos) << "the demo link stands in for no input only";
  EXPECT_EQ(demo.err, "vessa-cli resolve: \"nosuchcode\": 出错信息：提取码不存在或已过期\n");
  auto demoDash = RunCli({"resolve", "--demo", "-"}, "vessademo2\n");
  EXPECT_EQ(demoDash.status, 0);
  EXPECT_EQ(demoDash.out.rfind("文件名：演示文件二.txt\n", 0), 0u) << demoDash.out;
}

// The status reflects every input, whichever comes last; "--" ends the options.
TEST_F(ResolveCliTest, ExitStatusReflectsEveryInput) {
  const std::string host = m_service.HostPort();
  struct Case {
    std::vector<std::string> inputs;
    int status;
  } cases[] = {
      {{"vessademo1", "vessademo2"}, 0},
      {{"nosuchcode", "vessademo1"}, 1},
      {{"vessademo1", "nosuchcode"}, 1},
      {{"vessademo1", "  ", "vessademo2"}, 1},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"resolve", "--api-host", host};
    args.insert(args.end(), c.inputs.begin(), c.inputs.end());
    EXPECT_EQ(RunCli(args).status, c.status) << c.inputs[0] << " " << c.inputs[1];
    args.insert(args.begin() + 1, "--jobs=3");
    EXPECT_EQ(RunCli(args).status, c.status) << "--jobs 3: " << c.inputs[0] << " " << c.inputs[1];
  }
  auto dashed = RunCli({"resolve", "--api-host", host, "--", "--json"});
  EXPECT_EQ(dashed.status, 1);
  EXPECT_EQ(dashed.out, "") << "--json after -- is an input, not the option";
  EXPECT_EQ(dashed.err, "vessa-cli resolve: \"--json\": 出错信息：提取码不存在或已过期\n");
  EXPECT_EQ(PickCodes(m_service.Requests()).back(), "%2D%2Djson");
}

// With several jobs the results still come in input order, failures in their place.
TEST_F(ResolveCliTest, JobsKeepInputOrder) {
  SetFault(standin::Fault::Slow);
  std::string input, expectedOut, expectedErr;
  for (int i = 0; i < 12; ++i) {
    const bool ok = i % 3 != 1;
    const std::string code = ok ? (i % 2 ? "vessademo2" : "vessademo1") : "nosuch" + std::to_string(i);
    input += code + "\n";
    if (ok)
      expectedOut += (expectedOut.empty() ? "" : "\n") +
                     (i % 2 ? Demo2(m_service.BaseUrl()) : Demo1(m_service.BaseUrl()));
  }
  auto r = RunCli({"resolve", "--jobs", "4", "--json", "--api-host", m_service.HostPort()}, input);
  EXPECT_EQ(r.status, 1);
  std::vector<std::string> inputs;
  for (std::size_t at = 0; (at = r.out.find("{\"input\":\"", at)) != std::string::npos; at += 10)
    inputs.push_back(r.out.substr(at + 10, r.out.find('"', at + 10) - at - 10));
  std::string got;
  for (const std::string& i : inputs) got += i + "\n";
  EXPECT_EQ(got, input);
  EXPECT_EQ(m_service.Requests().size(), 12u);

  auto text = RunCli({"resolve", "-j4", "--api-host", m_service.HostPort()}, input);
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.out, expectedOut);
  std::string errs;
  for (int i = 1; i < 12; i += 3)
    errs += "vessa-cli resolve: \"nosuch" + std::to_string(i) + "\": 出错信息：提取码不存在或已过期\n";
  EXPECT_EQ(text.err, errs);
}

// Each result is printed as soon as it is known: the first comes while the input is
// still open.
TEST_F(ResolveCliTest, ResultsStreamWhileTheInputIsOpen) {
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(jobs);
    test::CliProcess cli({"resolve", "--jobs", jobs, "--api-host", m_service.HostPort()});
    cli.Write("vessademo1\n");
    EXPECT_EQ(cli.ReadLines(5), Demo1(m_service.BaseUrl()));
    cli.Write("nosuchcode\nhttp://share2.example.com/file/vessademo2\n");
    EXPECT_EQ(cli.ReadLines(11), Demo1(m_service.BaseUrl()) + "\n" + Demo2(m_service.BaseUrl()));
    cli.CloseInput();
    EXPECT_EQ(cli.Wait(), 1);
    EXPECT_EQ(cli.Errors(), "vessa-cli resolve: \"nosuchcode\": 出错信息：提取码不存在或已过期\n");
  }
}

// A reply is outside text: its control characters are shown escaped in text output
// and messages, and JSON-escaped with --json.
class CannedReplyTest : public ResolveCliTest {
 protected:
  void SetUp() override {
    ResolveCliTest::SetUp();
    m_server.Get("/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(m_mutex);
      res.set_content(m_body, "text/plain");
    });
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
  }
  void TearDown() override {
    m_server.stop();
    m_thread.join();
    ResolveCliTest::TearDown();
  }
  void Reply(std::string body) {
    std::lock_guard lock(m_mutex);
    m_body = std::move(body);
  }
  std::string Host() const { return "127.0.0.1:" + std::to_string(m_port); }

  httplib::Server m_server;
  std::mutex m_mutex;
  std::string m_body;
  int m_port = 0;
  std::thread m_thread;
};

TEST_F(CannedReplyTest, ControlCharactersOfTheReplyAreShownEscaped) {
  Reply(R"({"State":true,"FileName":"a\u001b]0;owned\u0007b\rc\nd","Sha1":"\u009b2J",)"
        R"("DownloadUrl":[{"Url":"http://x/\u001b[2J"},{"Url":"u2"},{"Url":"u3"}]})");
  auto r = RunCli({"resolve", "--api-host", Host(), "code\x1b[1m"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "文件名：a\\x1b]0;owned\\x07b\\x0dc\\x0ad\nSHA1值：\\u009b2J\n"
            "电信链接：http://x/\\x1b[2J\n网通链接：u2\n备份链接：u3\n");
  auto json = RunCli({"resolve", "--json", "--api-host", Host(), "code"});
  EXPECT_NE(json.out.find(R"("fileName":"a\u001B]0;owned\u0007b\rc\nd")"), std::string::npos) << json.out;

  Reply(R"({"State":false,"Message":"gone\u001b[31m\r\nsecond line"})");
  auto failed = RunCli({"resolve", "--api-host", Host(), "code\x07"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err, "vessa-cli resolve: \"code\\x07\": 出错信息：gone\\x1b[31m\n  second line\n");
}

// A blank mirror cannot be handed off: the input fails before aria2 is asked.
TEST_F(CannedReplyTest, SendingABlankMirrorFails) {
  Reply(
      R"({"State":true,"FileName":"f","Sha1":"s","DownloadUrl":[{"Url":"http://x/1"},{"Url":"  "},{"Url":"u3"}]})");
  const std::string settings =
      WriteSettings(R"({"downloadManager": {"host": "127.0.0.1", "port": 9, "secret": "t"}})");
  auto r = RunCli({"resolve", "--settings", settings, "--api-host", Host(), "--send", "2", "code"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vessa-cli resolve: \"code\": mirror 2 is empty\n");
  EXPECT_EQ(r.out.rfind("文件名：f\n", 0), 0u) << "the result itself is printed";
}

}  // namespace
}  // namespace vessa
