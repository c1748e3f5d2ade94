// The settings file: defaults, values, errors with their place, unknown keys, secrets.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "text/Utf.h"
#include "workflow/Settings.h"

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
    std::uint64_t bytes = 0;
    double seconds = 0;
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

// The URL form goes through a real URL parser: the secret is percent-decoded and may hold
// "/", "@" or "#" as they stand.
TEST(SettingsTest, DownloadManagerUrlForms) {
  struct Case {
    std::string url, endpoint, secret;
  } cases[] = {
      {"http://token:s3cret@127.0.0.1:6801/jsonrpc", "http://127.0.0.1:6801/jsonrpc", "s3cret"},
      {"http://token:a%2Fb%40c%25@h:6800/jsonrpc", "http://h:6800/jsonrpc", "a/b@c%"},
      {"http://token:a/b@h:6800/jsonrpc", "http://h:6800/jsonrpc", "a/b"},
      {"http://token:p@ss#1@h:6800/x", "http://h:6800/x", "p@ss#1"},
      {"https://h", "https://h:443/jsonrpc", ""},
      {"http://[::1]:7000", "http://[::1]:7000/jsonrpc", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    DownloadManagerEndpoint e;
    std::string error;
    ASSERT_TRUE(ParseEndpointUrl(c.url, e, error)) << error;
    EXPECT_EQ(e.Url(), c.endpoint);
    EXPECT_EQ(e.Secret, c.secret);
  }
  const char* bad[] = {"h:6800", "ftp://h/", "http://token:x@h:0/", "http://user:x@h/", "http://token@h/"};
  for (const char* url : bad) {
    DownloadManagerEndpoint e;
    std::string error;
    EXPECT_FALSE(ParseEndpointUrl(url, e, error)) << url;
    EXPECT_EQ(error.find('x'), error.find("x")) << error;
    EXPECT_EQ(error.find(":x@"), std::string::npos) << error;
  }
}

// Every error names the file, the line and the column of the member (both counted from
// 1, in characters) and what is wrong, and never quotes what the file holds.
TEST(SettingsTest, ErrorsNameTheFileAndThePlaceButNoSecret) {
  struct Case {
    std::string json, error;
  } cases[] = {
      {"{\n  \"credential\": \"s3cret\",\n  \"apiHost\" \"x\" }",
       "/tmp/s.json:3:13: ':' missing after a key"},
      {R"({"apiHost": 8080})", "/tmp/s.json:1:13: \"apiHost\" must be a text"},
      {R"({"文件": 1, "apiHost": 8080})", "/tmp/s.json:1:22: \"apiHost\" must be a text"},
      {"{\"caption\":\"\xF0\x9F\x98\x80\", \"apiHost\": 1}", "/tmp/s.json:1:28: \"apiHost\" must be a text"},
      {R"({"apiHost": "h:0"})", "/tmp/s.json:1:13: \"apiHost\" must be host or host:port (port 1 to 65535)"},
      // Nothing of a URL around the host: it would reach the request's host.
      {R"({"apiHost": "host/x"})",
       "/tmp/s.json:1:13: \"apiHost\" must be host or host:port (port 1 to 65535)"},
      {R"({"apiHost": "http://h"})",
       "/tmp/s.json:1:13: \"apiHost\" must be host or host:port (port 1 to 65535)"},
      {R"({"apiHost": "user@h:80"})",
       "/tmp/s.json:1:13: \"apiHost\" must be host or host:port (port 1 to 65535)"},
      {R"({"apiHost": "[::1/x]"})",
       "/tmp/s.json:1:13: \"apiHost\" must be host or host:port (port 1 to 65535)"},
      {R"({"codePage": "NO-SUCH"})", "/tmp/s.json:1:14: \"codePage\": unknown code page"},
      {R"({"codePage": "UTF-16"})",
       "/tmp/s.json:1:14: \"codePage\": a code page in which ASCII is not one byte per character"},
      {R"({"checksum": "ab#cdef"})",
       "/tmp/s.json:1:14: \"checksum\" must not hold a space, '#' or a control character"},
      {R"({"checksum": "ab cdef"})",
       "/tmp/s.json:1:14: \"checksum\" must not hold a space, '#' or a control character"},
      {R"({"downloadManager": "http://root:s3cret@h:1/"})",
       "/tmp/s.json:1:21: \"downloadManager\": the user part must be \"token:\" followed by the secret"},
      {R"({"downloadManager": "http://token:s3cret@h:99999/"})",
       "/tmp/s.json:1:21: \"downloadManager\": the port must be a number from 1 to 65535"},
      {R"({"downloadManager": {"port": 0, "secret": "s3cret"}})",
       "/tmp/s.json:1:30: \"downloadManager.port\" must be a port number from 1 to 65535"},
      {R"(["apiHost"])", "/tmp/s.json:1:1: the settings must be a JSON object"},
      {"apiHost = x", "/tmp/s.json:1:1: the settings must be a JSON object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    SettingsResult r = Parse(c.json);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Error, c.error);
    EXPECT_EQ(r.Error.find("s3cret"), std::string::npos) << r.Error;
  }
}

// The commonest hand-editing mistakes, each with its place and a plain explanation; the
// text of the file (here a credential) is never quoted.
TEST(SettingsTest, HandEditingMistakesAreExplained) {
  struct Case {
    std::string json, error;
  } cases[] = {
      {"{\"apiHost\": \"h\",\n \"credential\": \"s3cret\"\n", "3:1: '}' missing at the end"},
      {"{\"apiHost\": \"h\",\n \"credential\": \"s3cret\n}", "2:16: unterminated string"},
      {"{\"apiHost\": \"h\",\n \"apiHost\": \"s3cret\"}", "2:2: duplicate key \"apiHost\""},
      {"{\"s3cret\": 1, \"s3cret\": 2}", "1:15: duplicate key"},
      {"{\"downloadManager\": {\"host\": \"h\", \"host\": \"s3cret\"}}", "1:35: duplicate key \"host\""},
      {"{\"x\": [1, s3cret], \"credential\": \"s3cret\"}",
       "1:11: not a value (a text in quotes, a number, true, false or null)"},
      {"{\"x\": [1, 2 \"credential\": \"s3cret\"}",
       "1:25: not a value (a text in quotes, a number, true, false or null)"},
      {"{\"x\": 1e999e, \"credential\": \"s3cret\"}", "1:7: not a number"},
      {"{\"x\": tru, \"credential\": \"s3cret\"}",
       "1:7: not a value (a text in quotes, a number, true, false or null)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    SettingsResult r = Parse(c.json);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Error, "/tmp/s.json:" + c.error);
    EXPECT_EQ(r.Error.find("s3cret"), std::string::npos) << r.Error;
  }
}

// A comma right before "}" or "]" is passed over, wherever it stands; the places of
// later messages are those of the file as written.
TEST(SettingsTest, TrailingCommasAreAccepted) {
  struct Case {
    std::string json, warning;
  } cases[] = {
      {"{\n  \"caption\": \"c\",\n}", ""},
      {"{\"caption\": \"c\", /* last */ }", ""},
      {"{\"caption\": \"c\", \"x\": [1, 2,], \"capton\": 1,}",
       "/tmp/s.json:1:32: unknown setting \"capton\" is ignored"},
      {"{\"downloadManager\": {\"host\": \"h\", \"tokn\": 1,},\n \"caption\": \"c\",}",
       "/tmp/s.json:1:35: unknown setting \"tokn\" in \"downloadManager\" is ignored"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    SettingsResult r = Parse(c.json);
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.Values.Caption, u"c");
    EXPECT_EQ(r.Warnings.empty() ? "" : r.Warnings.back(), c.warning);
  }
  // Two commas are still a mistake.
  EXPECT_FALSE(Parse("{\"caption\": \"c\",,}").Ok);
}

TEST(SettingsTest, UnknownKeysAreReportedByPlace) {
  // Members without a comma between them read as the parser reads them, places included.
  SettingsResult loose = Parse("{\"caption\": \"c\"\n \"capton\": \"x\"}");
  ASSERT_TRUE(loose.Ok) << loose.Error;
  ASSERT_EQ(loose.Warnings.size(), 1u);
  EXPECT_EQ(loose.Warnings[0], "/tmp/s.json:2:2: unknown setting \"capton\" is ignored");

  SettingsResult r =
      Parse("{\"apiHost\":\"h\",\n \"apihost\":\"x\",\"downloadManager\":{\"host\":\"h\",\"tokn\":\"x\"}}");
  ASSERT_TRUE(r.Ok) << r.Error;
  EXPECT_EQ(r.Values.ApiHost, u"h");
  ASSERT_EQ(r.Warnings.size(), 2u);
  EXPECT_EQ(r.Warnings[0], "/tmp/s.json:2:2: unknown setting \"apihost\" is ignored");
  EXPECT_EQ(r.Warnings[1], "/tmp/s.json:2:46: unknown setting \"tokn\" in \"downloadManager\" is ignored");

  // A key from the file shows as plain text, and only its beginning when long.
  SettingsResult odd = Parse("{\"a\x1b]0;x\x07\xc2\x9b\": 1, \"" + std::string(100, 'k') + "\": 2}");
  ASSERT_TRUE(odd.Ok) << odd.Error;
  ASSERT_EQ(odd.Warnings.size(), 2u);
  EXPECT_EQ(odd.Warnings[0], "/tmp/s.json:1:2: unknown setting \"a\\u001b]0;x\\u0007\\u009b\" is ignored");
  EXPECT_EQ(odd.Warnings[1],
            "/tmp/s.json:1:17: unknown setting \"" + std::string(64, 'k') + "\"... is ignored");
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

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = ::testing::TempDir() + "vessa-settings-" + std::to_string(::getpid());
    ::mkdir(m_dir.c_str(), 0700);
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }
  std::string m_dir;
};

TEST_F(SettingsFileTest, FilesAndTheirPaths) {
  std::string path = m_dir + "/settings.json";
  EXPECT_TRUE(LoadSettings(path, false).Ok) << "a missing default file gives the defaults";
  SettingsResult missing = LoadSettings(path, true);
  EXPECT_FALSE(missing.Ok);
  EXPECT_EQ(missing.Error, path + ": cannot be read: No such file or directory");

  std::ofstream(path) << "\xEF\xBB\xBF{\"caption\": \"\xE6\x96\x87\"}";
  SettingsResult r = LoadSettings(path, true);
  ASSERT_TRUE(r.Ok) << r.Error;
  EXPECT_EQ(r.Values.Caption, u"文");
}

// Only a regular file of bounded size is read; every other case is reported clearly, and
// a default file that is there but cannot be read is not taken for a missing one.
TEST_F(SettingsFileTest, OnlyBoundedRegularFilesAreRead) {
  const std::string fifo = m_dir + "/fifo.json", big = m_dir + "/big.json", plain = m_dir + "/plain";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  {
    std::ofstream out(big);
    out << "{\"caption\": \"" << std::string(kMaxSettingsBytes, 'x') << "\"}";
  }
  std::ofstream(plain) << "{}";
  struct Case {
    std::string path;
    bool mustExist;
    std::string error;
  } cases[] = {
      {fifo, true, ": is not a regular file (a FIFO, a device or a socket)"},
      {fifo, false, ": is not a regular file (a FIFO, a device or a socket)"},
      {"/dev/zero", true, ": is not a regular file (a FIFO, a device or a socket)"},
      {m_dir, true, ": is a directory, not a settings file"},
      {big, true, ": is larger than 1024 KiB"},
      {plain + "/settings.json", false, ": cannot be read: Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    SettingsResult r = LoadSettings(c.path, c.mustExist);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Error, c.path + c.error);
  }
  if (::geteuid() != 0) {  // root reads any file
    ::chmod(plain.c_str(), 0);
    SettingsResult r = LoadSettings(plain, false);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Error, plain + ": cannot be read: Permission denied");
  }
}

TEST(SettingsTest, DefaultPathFollowsAnAbsoluteXdgConfigHomeOnly) {
  const char* savedHome = std::getenv("HOME");
  const std::string home = savedHome ? savedHome : "";
  ::setenv("HOME", "/home/u", 1);
  struct Case {
    const char* xdg;
    std::string path;
  } cases[] = {
      {"/x/config", "/x/config/vessa/settings.json"},
      {"relative/config", "/home/u/.config/vessa/settings.json"},
      {"", "/home/u/.config/vessa/settings.json"},
      {nullptr, "/home/u/.config/vessa/settings.json"},
  };
  for (const Case& c : cases) {
    if (c.xdg)
      ::setenv("XDG_CONFIG_HOME", c.xdg, 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(DefaultSettingsPath(), c.path) << (c.xdg ? c.xdg : "(unset)");
  }
  ::unsetenv("XDG_CONFIG_HOME");
  ::setenv("HOME", home.c_str(), 1);
}

}  // namespace
}  // namespace vessa
