// vessa-cli resolve as a child process, against the stand-in service on loopback.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "json/JSON.h"
#include "tests/cli/ScriptCliRunner.h"
#include "text/Utf.h"
#include "tools/StandIn.h"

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
            "出错信息：提取码不存在或已过期\n"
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

TEST_F(ResolveCliTest, UnreachableHostGivesNoReplyObject) {
  m_service.Stop();
  std::string host = m_service.HostPort();
  auto r = RunCli({"resolve", "--api-host", host, "vessademo1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "vessa-cli resolve: no reply object from " + host + " for pick code \"vessademo1\"\n");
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
      {{"resolve", "--settings"}, "vessa-cli resolve: --settings needs a value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.errStart);
    test::CliResult r;
    switch (c.args.size()) {
      case 2: r = RunCli({c.args[0], c.args[1]}); break;
      case 3: r = RunCli({c.args[0], c.args[1], c.args[2]}); break;
      default: r = RunCli({c.args[0], c.args[1], c.args[2], c.args[3]}); break;
    }
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind(c.errStart, 0), 0u) << r.err;
    EXPECT_EQ(r.err.find("s3cret"), std::string::npos);
    EXPECT_TRUE(m_service.Requests().empty());
  }
}

}  // namespace
}  // namespace vessa
