// vessa-cli resolve as a child process, against the stand-in service on loopback.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "json/JSON.h"
#include "tests/cli/ScriptCliRunner.h"
#include "text/Utf.h"
#include "tools/StandIn.h"

namespace vessa {
namespace {

using test::RunCli;

// Runs the command-line tool as a separate process and checks its exit status, standard output and
// standard error exactly or by prefix. The fixture starts a service on loopback for each test, and
// a test picks the service's behaviour, runs the tool against its address, then inspects the
// recorded requests. Expected text is built by small helpers from the service's base URL, because
// its address is known only at run time. Status 0 means that every input resolved, 1 that an input
// failed, and 2 that the options or settings were unusable. A derived fixture adds a second server
// whose reply body the test writes itself.
class ResolveCliTest : public ::testing::Test {
 protected:
  // The environment variable is set in the test process, and a child inherits it by default, so
  // this has to happen before the first run. The process id in the directory name keeps test
  // processes running side by side from sharing or deleting each other's files.
  void SetUp() override {
    ASSERT_TRUE(m_service.Start());
    // No user's settings file may leak in.
    m_dir = ::testing::TempDir() + "vessa-resolve-" + std::to_string(::getpid());
    std::filesystem::create_directories(m_dir);
    ::setenv("XDG_CONFIG_HOME", m_dir.c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }

  // Reads the current options and changes the mode alone, so a credential or other option set
  // earlier survives the switch. It can be called repeatedly within a test to step through several
  // faults.
  void SetFault(standin::Fault fault) {
    standin::Options o = m_service.GetOptions();
    o.Mode = fault;
    m_service.SetOptions(o);
  }
  // The temporary stream is destroyed at the end of its statement, which flushes and closes the
  // file before the path is handed to a child. The name is fixed, so a second call in the same
  // test replaces the first file.
  std::string WriteSettings(const std::string& json) {
    std::string path = m_dir + "/s.json";
    std::ofstream(path) << json;
    return path;
  }

  // GoogleTest builds a new fixture object for each test, so recorded requests and options start
  // afresh and do not carry over from one test to the next.
  standin::Service m_service;
  std::string m_dir;
};

// Builds the five lines expected for one result, with no blank line after them; callers joining
// two results add the separating "\n" themselves. The links are made from the code, not from the
// displayed name: code vessademo1 gives base + "/files/telecom/vessademo1/vessademo1.txt".
std::string DemoResult(const std::string& base, const std::string& code, const std::string& name,
                       const std::string& sha1) {
  std::string out = "文件名：" + name + "\nSHA1值：" + sha1 + "\n";
  // The two arrays are read with the same index, so their order must stay matched, and it is also
  // the order in which the tool prints the mirrors.
  const char* labels[] = {"电信链接：", "网通链接：", "备份链接："};
  const char* sites[] = {"telecom", "netcom", "backup"};
  for (int i = 0; i < 3; ++i)
    out += std::string(labels[i]) + base + "/files/" + sites[i] + "/" + code + "/" + code + ".txt\n";
  return out;
}

TEST_F(ResolveCliTest, DemoResolvesTheDemoLinkInProcess) {
  auto r = RunCli({"resolve", "--demo"});
  EXPECT_EQ(r.status, 0) << r.err;
  // rfind with position 0 can match only at the very start, which makes it a prefix test. The
  // expected text stops before the port, since the demo's port is not known here.
  EXPECT_EQ(r.out.rfind("文件名：演示文件一."
                        "txt\nSHA1值：1F0A797B72AB78079C3DC95771E0C30C4DBD610E\n电信链接：http://127.0.0.1:",
                        0),
            0u)
      << r.out;
  EXPECT_EQ(r.err, "");
}

TEST_F(ResolveCliTest, PrintsResultsAndTheWindowsMessages) {
  std::string host = m_service.HostPort();
  // Two inputs that resolve, a bare code and a share link, are mixed with a code the service
  // refuses and a link with nothing after "/file/". The failures must not stop or disturb the
  // others, yet they do turn the status into 1.
  auto r = RunCli({"resolve", "--api-host", host, "vessademo1", "http://share2.example.com/file/vessademo2",
                   "nosuch1234", " http://share1.example.com/file/ "});
  EXPECT_EQ(r.status, 1);
  // One blank line stands between results and none after the last. The failed inputs leave no
  // trace on standard output.
  EXPECT_EQ(r.out, DemoResult(m_service.BaseUrl(), "vessademo1", "演示文件一.txt",
                              "1F0A797B72AB78079C3DC95771E0C30C4DBD610E") +
                       "\n" +
                       DemoResult(m_service.BaseUrl(), "vessademo2", "演示文件二.txt",
                                  "6866491876F4FF73702D03E64BD20261E19EBD70"));
  EXPECT_EQ(r.err,
            "vessa-cli resolve: \"nosuch1234\": 出错信息：提取码不存在或已过期\n"
            "vessa-cli resolve: \" http://share1.example.com/file/ \" holds no pick code\n");
  EXPECT_EQ(m_service.Requests().size(), 3u) << "no query for an empty pick code";
}

TEST_F(ResolveCliTest, ReadsInputLinesSkippingBlankOnes) {
  std::string host = m_service.HostPort();
  // The second argument of RunCli is the child's standard input, which is read here because no
  // link is given as an argument. Blank lines are skipped without counting as failures, so the
  // status stays 0.
  auto r = RunCli({"resolve", "--api-host", host}, "vessademo1\r\n\n  \t \nvessademo2\n");
  EXPECT_EQ(r.status, 0) << r.err;
  auto requests = m_service.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // The "&" directly after the code shows that the carriage return of the "\r\n" line ending was
  // stripped and not sent as part of the code.
  EXPECT_NE(requests[0].Target.find("pickcode=vessademo1&"), std::string::npos);
  EXPECT_NE(requests[1].Target.find("pickcode=vessademo2&"), std::string::npos);
}

TEST_F(ResolveCliTest, JsonLinesNameEachOutcome) {
  struct Case {
    // The fault shapes the service's answer, while outcome is the word expected in the JSON line.
    // The blank input pairs with Fault::None because its outcome depends on the input alone.
    standin::Fault fault;
    std::string input, outcome;
  } cases[] = {
      {standin::Fault::None, "vessademo1", "result"},
      {standin::Fault::None, "nosuch1234", "serviceFailure"},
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
    // The parser reports failure through LastParseError, so that is checked before the value is
    // used. The assertions on it and on the dictionary pointer end the test early, ahead of the
    // lookups below.
    Value line = ParseJson(ToUtf16(r.out));
    ASSERT_TRUE(LastParseError().empty()) << r.out;
    const Dictionary* d = line.AsDictionary();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(ToUtf8(d->Item(u"outcome").AsText()), c.outcome);
    EXPECT_EQ(ToUtf8(d->Item(u"input").AsText()), c.input);
    // Checked for every outcome, failures included: a consumer can read these seven keys as text
    // without first looking at the outcome.
    for (const char16_t* key :
         {u"pickCode", u"fileName", u"sha1", u"telecomUrl", u"netcomUrl", u"backupUrl", u"message"})
      EXPECT_TRUE(d->Item(key).IsText()) << ToUtf8(key);
    if (c.outcome == "result") {
      EXPECT_EQ(d->Item(u"fileName").AsText(), u"演示文件一.txt");
      EXPECT_EQ(d->Item(u"sha1").AsText(), u"1F0A797B72AB78079C3DC95771E0C30C4DBD610E");
      for (const char* site : {"telecom", "netcom", "backup"})
        EXPECT_EQ(ToUtf8(d->Item(ToUtf16(std::string(site) + "Url")).AsText()),
                  m_service.BaseUrl() + "/files/" + site + "/vessademo1/vessademo1.txt");
    }
    // The service's own message is passed on as it came, without the prefix that the text output
    // puts before it.
    if (c.outcome == "serviceFailure") {
      EXPECT_EQ(d->Item(u"message").AsText(), standin::kUnknownCodeMessage);
    }
  }
}

TEST_F(ResolveCliTest, TheCredentialAnswers401AndIsNeverPrinted) {
  SetFault(standin::Fault::Unauthorized401);
  // The options are read after SetFault, so writing them back keeps the 401 mode along with the
  // new credential.
  standin::Options o = m_service.GetOptions();
  o.Credential = "s3cret-cred";
  m_service.SetOptions(o);
  std::string settings =
      WriteSettings("{\"credential\": \"s3cret-cred\", \"apiHost\": \"" + m_service.HostPort() + "\"}");
  auto r = RunCli({"resolve", "--verbose", "--settings", settings, "vessademo1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("credential = (set)"), std::string::npos) << r.err;
  // Both streams are searched at once, and only for the beginning of the credential, so a
  // shortened print of it would be caught too.
  EXPECT_EQ((r.out + r.err).find("s3cret"), std::string::npos);
  // The request as sent, and the status of each answer: the 401, then the resend's 200.
  EXPECT_NE(r.err.find("vessa-cli resolve: GET http://" + m_service.HostPort() +
                       "/?ct=upload_api&ac=get_pick_code_info&pickcode=vessademo1&checksum="),
            std::string::npos)
      << r.err;
  // The position of the 401 is where the search for the 200 begins, which proves their order and
  // not just that both appear.
  const std::size_t unauthorized = r.err.find("vessa-cli resolve: HTTP 401 ");
  EXPECT_NE(unauthorized, std::string::npos) << r.err;
  EXPECT_NE(r.err.find("vessa-cli resolve: HTTP 200 OK\n", unauthorized), std::string::npos) << r.err;
}

// Without --verbose, a failure names its input and says why in words.
TEST_F(ResolveCliTest, FailuresNameTheirInputAndCause) {
  const std::string host = m_service.HostPort();
  SetFault(standin::Fault::Html);
  auto html =
      RunCli({"resolve", "--api-host", host, "vessademo1", "http://share1.example.com/file/vessademo2"});
  EXPECT_EQ(html.status, 1);
  // Each message quotes the input as the user gave it: the second shows the whole link, not the
  // pick code taken from it.
  EXPECT_EQ(
      html.err,
      "vessa-cli resolve: \"vessademo1\": not a JSON reply (text/html)\n"
      "vessa-cli resolve: \"http://share1.example.com/file/vessademo2\": not a JSON reply (text/html)\n");
  // An error status with its reason; a body that broke off by its size, not by what the
  // parser made of its half.
  struct Case {
    // err is only the beginning of the reason, because a byte count or other detail may follow.
    // The same beginning must show up in the "failure" field of the JSON output, which is why the
    // closing quote is left out of that search.
    standin::Fault fault;
    std::string err;
  } cases[] = {
      {standin::Fault::ServerError500, "HTTP 500 Internal Server Error from " + host},
      {standin::Fault::NotFound404, "HTTP 404 Not Found from " + host},
      {standin::Fault::CloseMidBody, "reply cut off after "},
  };
  for (const Case& c : cases) {
    SetFault(c.fault);
    auto r = RunCli({"resolve", "--api-host", host, "vessademo1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("vessa-cli resolve: \"vessademo1\": " + c.err, 0), 0u) << r.err;
    auto json = RunCli({"resolve", "--json", "--api-host", host, "vessademo1"});
    EXPECT_NE(json.out.find("\"failure\":\"" + c.err), std::string::npos) << json.out;
  }
  // The loop above checked how this message starts; this run checks that it ends with a byte
  // count.
  SetFault(standin::Fault::CloseMidBody);
  auto cut = RunCli({"resolve", "--api-host", host, "vessademo1"});
  EXPECT_NE(cut.err.find(" bytes\n"), std::string::npos) << cut.err;
  // A reply that never ends must be given up at a size limit, otherwise this run would not return.
  // The limit itself is left out of the expected text.
  SetFault(standin::Fault::Endless);
  auto endless = RunCli({"resolve", "--api-host", host, "vessademo1"});
  EXPECT_EQ(endless.status, 1);
  EXPECT_EQ(
      endless.err.rfind(
          "vessa-cli resolve: \"vessademo1\": no reply object from " + host + ": reply larger than ", 0),
      0u)
      << endless.err;
  // Stopping the service leaves nothing listening on its port, so the connection is refused. This
  // comes last because the earlier runs need the service, and host was copied at the start so that
  // it can still be used here.
  m_service.Stop();
  auto r = RunCli({"resolve", "--api-host", host, "vessademo1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "vessa-cli resolve: \"vessademo1\": no reply object from " + host +
                       ": connection refused or host unreachable (HttpSendRequest, error 12029)\n");
  auto json = RunCli({"resolve", "--json", "--api-host", host, "vessademo1"});
  EXPECT_NE(json.out.find("\"failure\":\"no reply object from " + host +
                          ": connection refused or host unreachable (HttpSendRequest, error 12029)\""),
            std::string::npos)
      << json.out;
}

TEST_F(ResolveCliTest, UsageAndSettingsErrorsExitWith2) {
  // The colon is missing on the third line of the file, hence the ":3:" expected below. The
  // credential sits on the line before, so a message quoting the file's text around the error
  // could reveal it.
  std::string broken = WriteSettings("{\n  \"credential\": \"s3cret\",\n  \"apiHost\" \"x\" }");
  struct Case {
    // errStart is compared as a prefix. The cases cover a file that does not parse, a file that
    // does not exist, a port above 65535, an unknown option, and an option left without its value
    // at the end.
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

// Returns the codes in the order the service recorded the requests. The 9 is the length of
// "pickcode=", so for "pickcode=vessademo1&checksum=" the cut runs from just after the equals sign
// to the next "&" and gives vessademo1. Each target is expected to contain that parameter.
std::vector<std::string> PickCodes(const std::vector<standin::RecordedRequest>& requests) {
  std::vector<std::string> codes;
  for (const auto& q : requests) {
    const auto at = q.Target.find("pickcode=") + 9;
    codes.push_back(q.Target.substr(at, q.Target.find('&', at) - at));
  }
  return codes;
}

// An argument or line of prose asks only about the links in it; the words never reach
// the service.
TEST_F(ResolveCliTest, ChatMessagesGiveTheirLinksAlone) {
  const std::string host = m_service.HostPort();
  // The link has an upper-case host and is followed directly by a full-width comma, which must end
  // the code. The surrounding words must cause neither a request nor a failure.
  auto r = RunCli(
      {"resolve", "--api-host", host, "请下载 https://SHARE1.example.com/file/vessademo1，谢谢 thanks"}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  // The first line yields two codes: vessademo2 from a link without a scheme and with a query
  // string, then the bare vessademo1 after it. The second line yields none, so it fails as a whole
  // and makes the status 1.
  auto lines =
      RunCli({"resolve", "--api-host", host, "-"},
             "链接：share2.example.com/file/vessademo2/?from=qq。 vessademo1\nthanks for everything\n");
  EXPECT_EQ(lines.status, 1);
  EXPECT_EQ(lines.err, "vessa-cli resolve: \"thanks for everything\" holds no pick code\n");
  // The service's record spans both runs: the first code belongs to the argument run, the other
  // two to the single line of the second.
  EXPECT_EQ(PickCodes(m_service.Requests()),
            (std::vector<std::string>{"vessademo1", "vessademo2", "vessademo1"}));
}

// "-" stands for the lines of standard input where it stands among the links; with
// --demo, piped links are resolved and the demo link only stands in for none.
TEST_F(ResolveCliTest, StandardInputByDashAndWithDemo) {
  const std::string host = m_service.HostPort();
  // The dash sits between two arguments, so the piped code has to be asked second, not first or
  // last. The blank piped line adds nothing, and the status is 1 only because of nosuch1234.
  auto r = RunCli({"resolve", "--api-host", host, "vessademo2", "-", "nosuch1234"}, "vessademo1\n\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(PickCodes(m_service.Requests()),
            (std::vector<std::string>{"vessademo2", "vessademo1", "nosuch1234"}));
  EXPECT_EQ(r.out, Demo2(m_service.BaseUrl()) + "\n" + Demo1(m_service.BaseUrl()));

  auto demo = RunCli({"resolve", "--demo"}, "http://share1.example.com/file/vessademo2\nnosuch1234\n");
  EXPECT_EQ(demo.status, 1);
  EXPECT_EQ(demo.out.rfind("文件名：演示文件二.txt\n", 0), 0u) << demo.out;
  EXPECT_EQ(demo.out.find("演示文件一"), std::string::npos) << "the demo link stands in for no input only";
  EXPECT_EQ(demo.err, "vessa-cli resolve: \"nosuch1234\": 出错信息：提取码不存在或已过期\n");
  auto demoDash = RunCli({"resolve", "--demo", "-"}, "vessademo2\n");
  EXPECT_EQ(demoDash.status, 0);
  EXPECT_EQ(demoDash.out.rfind("文件名：演示文件二.txt\n", 0), 0u) << demoDash.out;
}

// The status reflects every input, whichever comes last; "--" ends the options.
TEST_F(ResolveCliTest, ExitStatusReflectsEveryInput) {
  const std::string host = m_service.HostPort();
  struct Case {
    // The failing input is placed first, last and in the middle, so a status taken from just one
    // of the inputs would not pass. A blank argument counts as a failure, unlike a blank line of
    // standard input.
    std::vector<std::string> inputs;
    int status;
  } cases[] = {
      {{"vessademo1", "vessademo2"}, 0},
      {{"nosuch1234", "vessademo1"}, 1},
      {{"vessademo1", "nosuch1234"}, 1},
      {{"vessademo1", "  ", "vessademo2"}, 1},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"resolve", "--api-host", host};
    args.insert(args.end(), c.inputs.begin(), c.inputs.end());
    EXPECT_EQ(RunCli(args).status, c.status) << c.inputs[0] << " " << c.inputs[1];
    for (const char* jobs : {"--jobs=3", "--jobs=64"}) {  // 64: the most allowed
      std::vector<std::string> parallel = args;
      // Inserted right after the subcommand, ahead of the inputs. The status must be the same with
      // parallel jobs, including when there are far more jobs than inputs.
      parallel.insert(parallel.begin() + 1, jobs);
      EXPECT_EQ(RunCli(parallel).status, c.status) << jobs << ": " << c.inputs[0] << " " << c.inputs[1];
    }
  }
  auto dashed = RunCli({"resolve", "--api-host", host, "--", "--json"});
  EXPECT_EQ(dashed.status, 1);
  EXPECT_EQ(dashed.out, "") << "--json after -- is an input, not the option";
  EXPECT_EQ(dashed.err, "vessa-cli resolve: \"--json\" holds no pick code\n");
}

// A line of standard input up to the bound is taken (spaces around a pick code are
// trimmed); one byte more fails as that input alone, and the lines around it resolve.
TEST_F(ResolveCliTest, StandardInputLinesUpToTheBound) {
  constexpr std::size_t kBound = 64 * 1024;
  // Pads on the left so that the line is exactly length bytes without its newline: for 65536 and a
  // ten-character code that is 65526 spaces. The length must not be smaller than the code.
  auto padded = [](std::size_t length, const std::string& code) {
    return std::string(length - code.size(), ' ') + code + "\n";
  };
  // The overlong line carries the same code as the good line after it. If any part of it were
  // resolved, vessademo2 would be asked or printed twice.
  const std::string input = padded(kBound, "vessademo1") + padded(kBound + 1, "vessademo2") + "vessademo2\n";
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(jobs);
    // Both rounds share one service, so the record is emptied to keep the first round's requests
    // out of the second's comparison.
    m_service.ClearRequests();
    auto r = RunCli({"resolve", "--jobs", jobs, "--api-host", m_service.HostPort()}, input);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, Demo1(m_service.BaseUrl()) + "\n" + Demo2(m_service.BaseUrl()));
    EXPECT_EQ(r.err, "vessa-cli resolve: line 2 of standard input is longer than 65536 bytes\n");
    std::vector<std::string> asked = PickCodes(m_service.Requests());
    std::sort(asked.begin(), asked.end());  // jobs may ask in any order
    EXPECT_EQ(asked, (std::vector<std::string>{"vessademo1", "vessademo2"}));
  }
}

// The query's deadline and reply bound come from the settings file.
TEST_F(ResolveCliTest, TheSettingsFilesDeadlineAndReplyBoundHoldTheQuery) {
  // The address comes from the command line, so the file supplies the limits alone. 0.3 seconds
  // appears as 300 ms in the message, and the normal reply sent under Fault::None is already
  // larger than 100 bytes.
  const std::string settings = WriteSettings(R"({"queryDeadlineSeconds": 0.3, "maxReplyBytes": 100})");
  struct Case {
    standin::Fault fault;
    std::string why;
  } cases[] = {
      {standin::Fault::Silent,
       "no complete reply within the query's deadline of 300 ms (HttpSendRequest, error 12902)"},
      {standin::Fault::None, "reply larger than 100 bytes (InternetReadFile, error 12901)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    SetFault(c.fault);
    auto r = RunCli({"resolve", "--settings", settings, "--api-host", m_service.HostPort(), "vessademo1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vessa-cli resolve: \"vessademo1\": no reply object from " + m_service.HostPort() +
                         ": " + c.why + "\n");
  }
}

// With several jobs the results still come in input order, failures in their place.
TEST_F(ResolveCliTest, JobsKeepInputOrder) {
  SetFault(standin::Fault::Slow);
  std::string input, expectedOut, expectedErr;
  for (int i = 0; i < 12; ++i) {
    // Inputs 1, 4, 7 and 10 fail, as nosuch1001, nosuch1004 and so on; the other eight alternate
    // by parity, even ones asking for vessademo1 and odd ones for vessademo2. Making each failing
    // code unique lets the order of the messages be checked.
    const bool ok = i % 3 != 1;
    const std::string code = ok ? (i % 2 ? "vessademo2" : "vessademo1") : "nosuch" + std::to_string(1000 + i);
    input += code + "\n";
    if (ok)
      expectedOut += (expectedOut.empty() ? "" : "\n") +
                     (i % 2 ? Demo2(m_service.BaseUrl()) : Demo1(m_service.BaseUrl()));
  }
  auto r = RunCli({"resolve", "--jobs", "4", "--json", "--api-host", m_service.HostPort()}, input);
  EXPECT_EQ(r.status, 1);
  std::vector<std::string> inputs;
  // Collects the input of each JSON line in printed order. The searched text is ten characters
  // long, so at + 10 is where the value starts, and it runs to the next quote; that works because
  // these inputs contain no quotes. Joined with newlines, the values must equal what was piped in.
  for (std::size_t at = 0; (at = r.out.find("{\"input\":\"", at)) != std::string::npos; at += 10)
    inputs.push_back(r.out.substr(at + 10, r.out.find('"', at + 10) - at - 10));
  std::string got;
  for (const std::string& i : inputs) got += i + "\n";
  EXPECT_EQ(got, input);
  // Counted before the text run below, which sends its own requests to the same service.
  EXPECT_EQ(m_service.Requests().size(), 12u);

  auto text = RunCli({"resolve", "-j4", "--api-host", m_service.HostPort()}, input);
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.out, expectedOut);
  std::string errs;
  // Starts at 1 and steps by 3 to visit the same inputs that the i % 3 test above made fail.
  for (int i = 1; i < 12; i += 3)
    errs += "vessa-cli resolve: \"nosuch" + std::to_string(1000 + i) + "\": 出错信息：提取码不存在或已过期\n";
  EXPECT_EQ(text.err, errs);
}

// Each result is printed as soon as it is known: the first comes while the input is
// still open.
TEST_F(ResolveCliTest, ResultsStreamWhileTheInputIsOpen) {
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(jobs);
    test::CliProcess cli({"resolve", "--jobs", jobs, "--api-host", m_service.HostPort()});
    cli.Write("vessademo1\n");
    // The result has to arrive while the child may still expect more input. Only five lines can be
    // awaited: the separating blank line is not due until another result follows.
    EXPECT_EQ(cli.ReadLines(5), Demo1(m_service.BaseUrl()));
    cli.Write("nosuch1234\nhttp://share2.example.com/file/vessademo2\n");
    // The line count includes what was read before: five lines, one blank, five more. The failure
    // in between goes to standard error and adds nothing here.
    EXPECT_EQ(cli.ReadLines(11), Demo1(m_service.BaseUrl()) + "\n" + Demo2(m_service.BaseUrl()));
    // The child reads until its input ends, so the input must be closed before waiting for it to
    // exit.
    cli.CloseInput();
    EXPECT_EQ(cli.Wait(), 1);
    EXPECT_EQ(cli.Errors(), "vessa-cli resolve: \"nosuch1234\": 出错信息：提取码不存在或已过期\n");
  }
}

// A reply is outside text: its control characters are shown escaped in text output
// and messages, and JSON-escaped with --json.
class CannedReplyTest : public ResolveCliTest {
 protected:
  void SetUp() override {
    ResolveCliTest::SetUp();
    // The handler runs on the server's threads while Reply writes the body from the test's thread,
    // so both take the mutex. Any GET of "/" gets the current body, whatever its query.
    m_server.Get("/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(m_mutex);
      res.set_content(m_body, "text/plain");
    });
    // Binding comes before the thread starts, so the port is already known when a test calls
    // Host().
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
  }
  // listen_after_bind returns only once the server is stopped, so joining first would hang. The
  // join is needed because destroying a std::thread that is still joinable terminates the program.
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
  auto r = RunCli({"resolve", "--api-host", Host(), "abcde12345"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "文件名：a\\x1b]0;owned\\x07b\\x0dc\\x0ad\nSHA1值：\\u009b2J\n"
            "电信链接：http://x/\\x1b[2J\n网通链接：u2\n备份链接：u3\n");
  auto json = RunCli({"resolve", "--json", "--api-host", Host(), "abcde12345"});
  EXPECT_NE(json.out.find(R"("fileName":"a\u001B]0;owned\u0007b\rc\nd")"), std::string::npos) << json.out;

  // A line break in a message is treated differently from one in a file name: "\r\n" becomes a new
  // line indented by two spaces, while the escape character is still shown as \x1b.
  Reply(R"({"State":false,"Message":"gone\u001b[31m\r\nsecond line"})");
  auto failed = RunCli({"resolve", "--api-host", Host(), "abcde12345"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err, "vessa-cli resolve: \"abcde12345\": 出错信息：gone\\x1b[31m\n  second line\n");
  // An input is shown escaped as well.
  auto unlinked = RunCli({"resolve", "--api-host", Host(), "code\x07\x1b[1m"});
  EXPECT_EQ(unlinked.err, "vessa-cli resolve: \"code\\x07\\x1b[1m\" holds no pick code\n");
}

// A blank mirror cannot be handed off: the input fails before aria2 is asked. Every
// mirror number is taken, and the blank one is the mirror it names (handing off another
// would fail on the closed port instead).
TEST_F(CannedReplyTest, SendingABlankMirrorFails) {
  const std::string settings =
      WriteSettings(R"({"downloadManager": {"host": "127.0.0.1", "port": 9, "secret": "t"}})");
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    std::string mirrors;
    for (int i = 1; i <= 3; ++i)
      mirrors += std::string(i > 1 ? "," : "") + "{\"Url\":\"" +
                 (i == n ? "  " : "http://x/" + std::to_string(i)) + "\"}";
    Reply(R"({"State":true,"FileName":"f","Sha1":"s","DownloadUrl":[)" + mirrors + "]}");
    auto r = RunCli(
        {"resolve", "--settings", settings, "--api-host", Host(), "--send", std::to_string(n), "abcde12345"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vessa-cli resolve: \"abcde12345\": mirror " + std::to_string(n) + " is empty\n");
    EXPECT_EQ(r.out.rfind("文件名：f\n", 0), 0u) << "the result itself is printed";
  }
}

}  // namespace
}  // namespace vessa
