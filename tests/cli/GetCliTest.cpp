// vessa-cli get as a child process: a real aria2c of its own, the files from stand-ins
// on three loopback addresses (one per mirror).
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "json/JSON.h"
#include "tests/adapters/aria2/Aria2Daemon.h"
#include "tests/cli/ScriptCliRunner.h"
#include "tests/support/ShellRun.h"
#include "tests/support/StandIn.h"
#include "tests/support/TestFiles.h"
#include "text/Utf.h"

namespace vessa {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RunCli;
using test::Sha1Of;

class GetCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = test::TempName("get");
    fs::create_directories(m_root);
    // No user's settings, state or runtime folder may leak in.
    ::setenv("XDG_CONFIG_HOME", (m_root + "/config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (m_root + "/state").c_str(), 1);
    ::unsetenv("XDG_RUNTIME_DIR");
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(m_mirrors[i].Start("127.0.0." + std::to_string(i + 1)));
  }
  void TearDown() override { fs::remove_all(m_root); }

  // A file of size bytes under pick code "vessabig01", each mirror sending rate bytes a
  // second; sha1 empty for the file's own.
  std::string Serve(std::size_t size, std::int64_t rate, std::string sha1 = "") {
    const fs::path path = m_root + "/source.bin";
    {
      std::ofstream out(path, std::ios::binary);
      std::string block(64 * 1024, '\0');
      for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 13 + i / 251);
      for (std::size_t done = 0; done < size; done += block.size())
        out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - done)));
    }
    if (sha1.empty()) sha1 = Sha1Of(path);
    standin::Options o;
    o.Files.push_back({"vessabig01", u"big.bin", path.string(), sha1});
    o.MirrorBytesPerSecond = rate;
    for (int i = 0; i < 3; ++i) o.MirrorBases.push_back(m_mirrors[i].BaseUrl());
    for (standin::Service& mirror : m_mirrors) mirror.SetOptions(o);
    return Sha1Of(path);
  }
  std::uint64_t BytesServed() const {
    std::uint64_t sum = 0;
    for (const standin::Service& mirror : m_mirrors) sum += mirror.FileBytesServed();
    return sum;
  }
  std::vector<std::string> Get(std::vector<std::string> more) {
    std::vector<std::string> args = {"get", "--api-host", m_mirrors[0].HostPort(), "--dir", m_root + "/dl"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  std::string m_root;
  standin::Service m_mirrors[3];
};

TEST_F(GetCliTest, DemoDownloadsEveryDemoFileVerifiedAndJsonSaysWhere) {
  auto r = RunCli({"get", "--demo", "--dir", m_root + "/dl"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // A line per file as it ends: in the order the downloads end, which load may change.
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(r.out.substr(at, end - at));
  std::sort(lines.begin(), lines.end());
  std::vector<std::string> expected;
  for (const char* name : {"演示文件一", "演示文件二", "演示文件三"})
    expected.push_back(m_root + "/dl/" + name + ".txt: done, SHA1 verified");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(lines, expected) << r.out;
  EXPECT_TRUE(r.out.empty() || r.out.back() == '\n') << r.out;
  const standin::DemoFile* one = standin::FindDemoFile("vessademo1");
  EXPECT_EQ(ReadFile(m_root + "/dl/演示文件一.txt"), one->Content);

  // Again, as JSON: the same names are taken, so aria2 saves beside them.
  auto json = RunCli({"get", "--demo", "--json", "--dir", m_root + "/dl", "vessademo1"});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out, "{\"path\":\"" + ToUtf8(EscapeJsonText(ToUtf16(m_root))) +
                          "\\/dl\\/\\u6F14\\u793A\\u6587\\u4EF6\\u4E00.1.txt\",\"size\":53,\"sha1\":\"" +
                          std::string(one->Sha1) + "\",\"state\":\"verified\"}\n");
  EXPECT_EQ(ReadFile(m_root + "/dl/演示文件一.1.txt"), one->Content);
}

// The command's own aria2 gets no checksum: the command finds the mismatch itself. A
// download manager of the settings checks it, as aria2's own failure says.
TEST_F(GetCliTest, AWrongSha1EndsAsDownloadFailedAndExits1) {
  testing::Aria2Daemon configured;
  ASSERT_TRUE(configured.Start());
  const std::string settings = m_root + "/settings.json";
  std::ofstream(settings) << R"({"downloadManager": {"host": "127.0.0.1", "port": )"
                          << configured.Endpoint().url.substr(17, configured.Endpoint().url.rfind('/') - 17)
                          << R"(, "secret": ")" << testing::Aria2Daemon::kSecret << R"("}})";
  Serve((1u << 20) + 4321, 0, std::string(40, '0'));
  struct Case {
    const char* name;
    std::vector<std::string> more;
    const char* failure;
  } cases[] = {
      {"own aria2", {"vessabig01"}, "/dl/big.bin: download failed: SHA1 mismatch\n"},
      {"configured aria2", {"--settings", settings, "vessabig01"}, "/dl/big.1.bin: download failed: error: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = RunCli(Get(c.more));
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(c.failure), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("verified"), std::string::npos) << r.out;
  }
}

// Past aria2's smallest split (20 MiB) a file comes in segments that grow side by side:
// only the unbroken start of it may be hashed while it lands, and its short last piece
// at the end.
TEST_F(GetCliTest, AFileInSegmentsIsVerifiedAsItLands) {
  constexpr std::size_t kSize = (48u << 20) + 12345;
  const std::string sha1 = Serve(kSize, 16u << 20);
  auto r = RunCli(Get({"vessabig01"}));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, m_root + "/dl/big.bin: done, SHA1 verified\n");
  EXPECT_EQ(Sha1Of(m_root + "/dl/big.bin"), sha1);
}

// resolve --send without a download manager hands each result to the command's own aria2,
// prints the GID aria2 gave it and waits: exit 0 only when every file is verified.
TEST_F(GetCliTest, ResolveSendWithoutADownloadManagerPrintsTheGidAndWaits) {
  const std::string settings = m_root + "/settings.json";
  std::ofstream(settings) << R"({"downloadFolder": ")" << m_root << R"(/dl"})";
  const std::string good = Serve(64 * 1024, 0);
  struct Case {
    const char* name;
    std::string sha1;  ///< what the service says; empty for the file's own
    int status;
    const char* result;
  } cases[] = {
      {"verified", "", 0, "/dl/big.bin: done, SHA1 verified\n"},
      {"wrong SHA1", std::string(40, '0'), 1, "/dl/big.1.bin: download failed: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Serve(64 * 1024, 0, c.sha1);
    auto r = RunCli({"resolve", "--settings", settings, "--api-host", m_mirrors[0].HostPort(), "--send", "1",
                     "vessabig01"});
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    const std::size_t gid = r.out.find("aria2 GID: ");
    ASSERT_NE(gid, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\n', gid) - gid, 11u + 16u) << "a GID is 16 hex digits: " << r.out;
    EXPECT_NE(r.out.find(m_root + c.result, gid), std::string::npos) << r.out;
  }
  EXPECT_EQ(Sha1Of(m_root + "/dl/big.bin"), good);
  auto usage = RunCli({"resolve", "--wait", "vessabig01"});
  EXPECT_EQ(usage.status, 2);
  EXPECT_NE(usage.err.find("--wait needs --send"), std::string::npos) << usage.err;
}

TEST_F(GetCliTest, StoppedWithCtrlCItResumesWhereItWasWhenRunAgain) {
  constexpr std::size_t kSize = 6u << 20;
  const std::string sha1 = Serve(kSize, 1u << 20);
  {
    test::CliProcess first(Get({"vessabig01"}));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (BytesServed() < kSize / 2 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(BytesServed(), kSize / 2);
    first.Signal(SIGINT);
    EXPECT_EQ(first.Wait(), 1);
    EXPECT_NE(first.Errors().find("interrupted; run the command again to resume"), std::string::npos)
        << first.Errors();
  }
  ASSERT_LT(BytesServed(), kSize);
  auto r = RunCli(Get({"vessabig01"}));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, m_root + "/dl/big.bin: done, SHA1 verified\n");
  EXPECT_EQ(Sha1Of(m_root + "/dl/big.bin"), sha1);
  EXPECT_LT(BytesServed(), kSize * 12 / 10);
}

TEST_F(GetCliTest, OnATerminalEachFileHasAProgressLineRedrawnInPlace) {
  Serve(3u << 20, 1u << 20);
  std::string command;
  for (const std::string& word : Get({"vessabig01"})) command += " '" + word + "'";
  // script(1) gives the program a pseudo-terminal and copies what it shows.
  test::ShellOutcome r =
      test::RunShell("script -qefc \"'" + test::CliPath() + "'" + command + "\" /dev/null");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(" %  "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" MB/s  "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" left"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\x1b[1F\x1b[J"), std::string::npos) << "not redrawn in place";
  EXPECT_NE(r.out.find("big.bin: done, SHA1 verified"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace vessa
