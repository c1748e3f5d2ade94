// The settings file: defaults, values, errors with their place, unknown keys, secrets.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "app/Settings.h"
#include "text/Utf.h"

namespace vessa {
namespace {

SettingsResult Parse(std::string_view json) {
  return ParseSettings(ToUtf16(json), "/tmp/s.json");
}

TEST(SettingsTest, DefaultsAreNeutralPlaceholders) {
  Settings s;
  for (const std::u16string* v :
       {&s.ApiHost, &s.SharePrefix1, &s.SharePrefix2, &s.SampleLink, &s.FeedbackPage})
    EXPECT_NE(v->find(u"example.com"), std::u16string::npos) << ToUtf8(*v);
  EXPECT_EQ(s.SampleLink.rfind(s.SharePrefix1, 0), 0u);
  EXPECT_EQ(s.SampleLink.size() - s.SharePrefix1.size(), 10u);
  EXPECT_EQ(s.Checksum.size(), 7u);
  EXPECT_FALSE(s.DownloadManager.Configured());
  EXPECT_FALSE(s.CodePage.empty());
}

TEST(SettingsTest, ReadsEveryKeyAndAllowsComments) {
  SettingsResult r = Parse(R"({
    // the stand-in on loopback
    "apiHost": "127.0.0.1:8080", "checksum": "abcdefg", "credential": "pw",
    "sharePrefix1": "http://a/file/", "sharePrefix2": "http://b/file/",
    "sampleLink": "http://a/file/x", "feedbackPage": "http://f/", "caption": "C", "appTitle": "T",
    "codePage": "GBK", "downloadManager": "http://token:s3cret@127.0.0.1:6801/jsonrpc"
  })");
  ASSERT_TRUE(r.Ok) << r.Error;
  EXPECT_TRUE(r.Warnings.empty());
  const Settings& s = r.Values;
  EXPECT_EQ(s.ApiHost, u"127.0.0.1:8080");
  EXPECT_EQ(s.Checksum, u"abcdefg");
  EXPECT_EQ(s.Credential, u"pw");
  EXPECT_EQ(s.SharePrefix2, u"http://b/file/");
  EXPECT_EQ(s.AppTitle, u"T");
  EXPECT_EQ(s.CodePage, "GBK");
  EXPECT_EQ(s.DownloadManager.Host, "127.0.0.1");
  EXPECT_EQ(s.DownloadManager.Port, 6801);
  EXPECT_EQ(s.DownloadManager.Secret, "s3cret");
  EXPECT_EQ(s.DownloadManager.Url(), "http://127.0.0.1:6801/jsonrpc");
}

TEST(SettingsTest, QueryBounds) {
  struct Case {
    std::string json;
    bool ok;
    std::uint64_t bytes;
    double seconds;
  } cases[] = {
      {R"({})", true, 4u << 20, 120},
      {R"({"maxReplyBytes": 1, "queryDeadlineSeconds": 0.5})", true, 1, 0.5},
      {R"({"maxReplyBytes": 1073741824, "queryDeadlineSeconds": 86400})", true, 1u << 30, 86400},
      {R"({"maxReplyBytes": 0})", false},
      {R"({"maxReplyBytes": 1.5})", false},
      {R"({"maxReplyBytes": "10"})", false},
      {R"({"maxReplyBytes": 1073741825})", false},
      {R"({"queryDeadlineSeconds": 0})", false},
      {R"({"queryDeadlineSeconds": -1})", false},
      {R"({"queryDeadlineSeconds": 86401})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    SettingsResult r = Parse(c.json);
    EXPECT_EQ(r.Ok, c.ok) << r.Error;
    if (!c.ok || !r.Ok) continue;
    EXPECT_EQ(r.Values.MaxReplyBytes, c.bytes);
    EXPECT_EQ(r.Values.QueryDeadlineSeconds, c.seconds);
  }
}

TEST(SettingsTest, DownloadManagerAsFields) {
  struct Case {
    std::string json, url, secret;
  } cases[] = {
      {R"({"host":"::1","secret":"t"})", "http://[::1]:6800/jsonrpc", "t"},
      {R"({"endpoint":"http://token:a@h/rpc","port":7000})", "http://h:7000/rpc", "a"},
      {R"({"host":"h","port":"6802","path":"x"})", "http://h:6802/x", ""},
  };
  for (const Case& c : cases) {
    SettingsResult r = Parse(R"({"downloadManager":)" + c.json + "}");
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.Values.DownloadManager.Url(), c.url);
    EXPECT_EQ(r.Values.DownloadManager.Secret, c.secret);
  }
}

TEST(SettingsTest, ErrorsNameTheFileAndThePlaceButNoSecret) {
  struct Case {
    std::string json, error;
  } cases[] = {
      {"{\n  \"credential\": \"s3cret\",\n  \"apiHost\" \"x\" }", "/tmp/s.json:3:"},
      {R"({"apiHost": 8080})", "/tmp/s.json: \"apiHost\" must be a text"},
      {R"({"apiHost": "h:0"})", "/tmp/s.json: \"apiHost\" must be host or host:port"},
      {R"({"codePage": "NO-SUCH"})", "/tmp/s.json: \"codePage\": unknown code page"},
      {R"({"downloadManager": "http://root:s3cret@h:1/"})",
       "/tmp/s.json: \"downloadManager\": the user part"},
      {R"({"downloadManager": "http://token:s3cret@h:99999/"})",
       "/tmp/s.json: \"downloadManager\": the port"},
      {R"({"downloadManager": {"port": 0, "secret": "s3cret"}})", "/tmp/s.json: \"downloadManager.port\""},
      {R"(["apiHost"])", "/tmp/s.json: the settings must be a JSON object"},
      {"apiHost = x", "/tmp/s.json: the settings must be a JSON object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    SettingsResult r = Parse(c.json);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Error.rfind(c.error, 0), 0u) << r.Error;
    EXPECT_EQ(r.Error.find("s3cret"), std::string::npos) << r.Error;
  }
}

TEST(SettingsTest, UnknownKeysAreReported) {
  SettingsResult r = Parse(R"({"apiHost":"h","apihost":"x","downloadManager":{"host":"h","tokn":"x"}})");
  ASSERT_TRUE(r.Ok) << r.Error;
  EXPECT_EQ(r.Values.ApiHost, u"h");
  ASSERT_EQ(r.Warnings.size(), 2u);
  EXPECT_EQ(r.Warnings[0], "/tmp/s.json: unknown setting \"apihost\" is ignored");
  EXPECT_EQ(r.Warnings[1], "/tmp/s.json: unknown setting \"downloadManager.tokn\" is ignored");
}

TEST(SettingsTest, DescriptionHidesSecrets) {
  Settings s;
  s.Credential = u"s3cret";
  s.DownloadManager.Host = "h";
  s.DownloadManager.Secret = "t0ken";
  std::string all;
  for (const std::string& line : DescribeSettings(s)) all += line + "\n";
  EXPECT_NE(all.find("credential = (set)"), std::string::npos) << all;
  EXPECT_NE(all.find("downloadManager = http://h:6800/jsonrpc, secret (set)"), std::string::npos) << all;
  EXPECT_EQ(all.find("s3cret"), std::string::npos);
  EXPECT_EQ(all.find("t0ken"), std::string::npos);
}

TEST(SettingsTest, FilesAndTheirPaths) {
  std::string dir = ::testing::TempDir() + "vessa-settings-" + std::to_string(::getpid());
  std::string path = dir + "/settings.json";
  EXPECT_TRUE(LoadSettings(path, false).Ok) << "a missing default file gives the defaults";
  SettingsResult missing = LoadSettings(path, true);
  EXPECT_FALSE(missing.Ok);
  EXPECT_EQ(missing.Error, path + ": cannot read the file");

  std::system(("mkdir -p '" + dir + "'").c_str());
  std::ofstream(path) << "\xEF\xBB\xBF{\"caption\": \"\xE6\x96\x87\"}";
  SettingsResult r = LoadSettings(path, true);
  ASSERT_TRUE(r.Ok) << r.Error;
  EXPECT_EQ(r.Values.Caption, u"文");
  std::remove(path.c_str());

  ::setenv("XDG_CONFIG_HOME", "/x/config", 1);
  EXPECT_EQ(DefaultSettingsPath(), "/x/config/vessa/settings.json");
  ::unsetenv("XDG_CONFIG_HOME");
  ::setenv("HOME", "/home/u", 1);
  EXPECT_EQ(DefaultSettingsPath(), "/home/u/.config/vessa/settings.json");
}

}  // namespace
}  // namespace vessa
