// The managed aria2 against a real aria2c: its private start, its restart after a crash,
// one download from every mirror with one of them failing; files from the stand-in.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>

#include "adapters/aria2/Aria2Downloads.h"
#include "adapters/aria2/ManagedAria2.h"
#include "tests/support/ShellRun.h"
#include "tests/support/StandIn.h"
#include "tests/support/TestFiles.h"
#include "text/Utf.h"

namespace vessa {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::Sha1Of;
using S = Aria2Status::State;

class ManagedAria2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = fs::temp_directory_path() / ("vessa-managed-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_root);
    fs::create_directories(m_root / "run");
    fs::permissions(m_root / "run", fs::perms::owner_all);
    // Each mirror on a loopback address of its own, as the mirrors are hosts of their own
    // (aria2 opens one connection per host name).
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(m_mirrors[i].Start("127.0.0." + std::to_string(i + 1)));
  }
  void TearDown() override { fs::remove_all(m_root); }

  ManagedAria2Options Options() {
    ManagedAria2Options o;
    o.DownloadDir = (m_root / "downloads").string();
    o.SessionFile = (m_root / "state" / "aria2.session").string();
    o.ConfDir = (m_root / "run").string();
    return o;
  }

  // A served file of size bytes of a fixed pattern under pick code "big"; its SHA1.
  std::string ServeBigFile(std::size_t size, std::int64_t rate, std::string failing = "") {
    const fs::path path = m_root / "big.bin";
    {
      std::ofstream out(path, std::ios::binary);
      std::string block(64 * 1024, '\0');
      for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 31 + i / 977);
      for (std::size_t done = 0; done < size; done += block.size())
        out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - done)));
    }
    const std::string sha1 = Sha1Of(path);
    standin::Options o;
    o.Files.push_back({"big", u"big.bin", path.string(), sha1});
    o.MirrorBytesPerSecond = rate;
    o.FailingMirror = std::move(failing);
    for (standin::Service& mirror : m_mirrors) mirror.SetOptions(o);
    return sha1;
  }

  // The big file at a site.
  std::u16string Url(std::size_t site) {
    return ToUtf16(m_mirrors[site].BaseUrl() + "/files/" + std::string(standin::kMirrorSites[site]) +
                   "/big/big.txt");
  }
  std::uint64_t BytesServed() const {
    std::uint64_t sum = 0;
    for (const standin::Service& mirror : m_mirrors) sum += mirror.FileBytesServed();
    return sum;
  }

  Aria2Status Status(ManagedAria2& aria2, const std::string& gid) {
    std::string error;
    std::optional<Aria2Endpoint> endpoint = aria2.Endpoint(error);
    if (!endpoint) return {};
    std::vector<Aria2Status> all = Aria2StatusAll(*endpoint, {gid}, error, 3000, {true});
    return all.empty() ? Aria2Status{} : all[0];
  }

  template <typename Done>
  Aria2Status WaitFor(ManagedAria2& aria2, const std::string& gid, Done done, int seconds = 60) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    Aria2Status s;
    while (std::chrono::steady_clock::now() < deadline) {
      s = Status(aria2, gid);
      if (done(s)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return s;
  }

  std::string Add(ManagedAria2& aria2, Aria2Task task) {
    std::string error;
    std::optional<Aria2Endpoint> endpoint = aria2.Endpoint(error);
    EXPECT_TRUE(endpoint) << error;
    if (!endpoint) return {};
    std::vector<Aria2Added> added = Aria2AddAll(*endpoint, {task}, error);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(added.size() == 1 && added[0].Ok()) << (added.empty() ? "" : added[0].Message);
    aria2.SaveSession();
    return added.empty() ? std::string() : added[0].Gid;
  }

  fs::path m_root;
  standin::Service m_mirrors[3];
};

TEST_F(ManagedAria2Test, StartsPrivatelyWithTheSecretInA0600FileOnlyAndStopsWithItsOwner) {
  std::string secret, conf;
  long pid = 0;
  {
    ManagedAria2 aria2(Options());
    std::string error;
    std::optional<Aria2Endpoint> endpoint = aria2.Endpoint(error);
    ASSERT_TRUE(endpoint) << error;
    secret = endpoint->secret;
    conf = aria2.ConfPath();
    pid = aria2.Pid();
    EXPECT_GE(secret.size(), 32u) << "at least 128 bits";
    EXPECT_TRUE(endpoint->url.starts_with("http://127.0.0.1:")) << endpoint->url;
    EXPECT_EQ(fs::path(conf).parent_path(), m_root / "run");
    struct stat st {};
    ASSERT_EQ(::stat(conf.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(ReadFile(conf).find("rpc-listen-all=false"), std::string::npos);
    // The secret is in no process's command line or environment.
    for (const auto& entry : fs::directory_iterator("/proc")) {
      for (const char* file : {"cmdline", "environ"}) {
        const std::string text = ReadFile(entry.path() / file);
        EXPECT_EQ(text.find(secret), std::string::npos) << entry.path() / file;
      }
    }
    EXPECT_NE(ReadFile("/proc/" + std::to_string(pid) + "/cmdline").find("--conf-path="), std::string::npos);
    // A second call finds it running.
    ASSERT_TRUE(aria2.Endpoint(error));
    EXPECT_EQ(aria2.Starts(), 1);
    EXPECT_TRUE(Aria2Call(*endpoint, "aria2.getVersion", "").ok);
    Aria2Endpoint wrong = *endpoint;
    wrong.secret = "guess";
    EXPECT_FALSE(Aria2Call(wrong, "aria2.getVersion", "").ok);
  }
  EXPECT_FALSE(fs::exists(conf)) << "the conf file outlives aria2";
  EXPECT_NE(::kill(pid, 0), 0) << "aria2 outlives its owner";
}

// A program on its way out stops aria2 without waiting the seconds its orderly end takes;
// aria2 still ends (by its PID) and writes its session with the download in it.
TEST_F(ManagedAria2Test, StopWithoutWaitingReturnsAtOnceAndAria2StillEnds) {
  ServeBigFile(4u << 20, 256 << 10);
  ManagedAria2 aria2(Options());
  std::string error;
  std::optional<Aria2Endpoint> endpoint = aria2.Endpoint(error);
  ASSERT_TRUE(endpoint) << error;
  Aria2Task task;
  task.url = Url(0);
  ASSERT_EQ(Aria2AddAll(*endpoint, {task}, error).size(), 1u) << error;
  const long pid = aria2.Pid();
  const auto start = std::chrono::steady_clock::now();
  aria2.StopWithoutWaiting();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_EQ(aria2.Pid(), 0);
  const auto deadline = start + std::chrono::seconds(15);
  while (::kill(pid, 0) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_NE(::kill(pid, 0), 0) << "aria2 did not end";
  EXPECT_NE(ReadFile(Options().SessionFile).find(ToUtf8(task.url)), std::string::npos)
      << "aria2 ended without writing its session";
}

// Options whose aria2 starts and never answers.
ManagedAria2Options SilentAria2(ManagedAria2Options o, const fs::path& folder) {
  const fs::path silent = folder / "silent-aria2c";
  std::ofstream(silent) << "#!/bin/sh\nexec sleep 60\n";
  fs::permissions(silent, fs::perms::owner_all);
  o.Program = silent.string();
  return o;
}

// Asks aria2 for its endpoint with an exchange cancelled after 200 ms: the error, and
// whether the answer came within 3 s.
std::pair<std::string, bool> EndpointCancelledSoon(ManagedAria2& aria2) {
  auto cancel = std::make_shared<Aria2Cancel>();
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancel->Cancel();
  });
  const auto start = std::chrono::steady_clock::now();
  std::string error;
  EXPECT_FALSE(aria2.Endpoint(error, cancel));
  const auto took = std::chrono::steady_clock::now() - start;
  canceller.join();
  return {error, took < std::chrono::seconds(3)};
}

// A wait for a new aria2's first answer ends when the exchange is cancelled, and the
// aria2 that never answered is ended.
TEST_F(ManagedAria2Test, ACancelEndsTheWaitForASilentStart) {
  ManagedAria2 aria2(SilentAria2(Options(), m_root));
  const auto [error, soon] = EndpointCancelledSoon(aria2);
  EXPECT_EQ(error, kAria2Cancelled);
  EXPECT_TRUE(soon) << "the wait went on after the cancel";
  EXPECT_EQ(aria2.Pid(), 0);
}

// A second exchange that waits while another thread starts aria2 (a window closing while
// the other window's hand-off starts it) ends at its own cancel, not when the start ends.
TEST_F(ManagedAria2Test, ACancelEndsTheWaitForAStartOnAnotherThread) {
  ManagedAria2 aria2(SilentAria2(Options(), m_root));
  auto starting = std::make_shared<Aria2Cancel>();
  std::string firstError;
  std::thread first([&] { aria2.Endpoint(firstError, starting); });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (aria2.Starts() == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(aria2.Starts(), 1) << "the first exchange did not start aria2";

  const auto [error, soon] = EndpointCancelledSoon(aria2);
  EXPECT_EQ(error, kAria2Cancelled);
  EXPECT_TRUE(soon) << "the second exchange waited for the first one's start";
  starting->Cancel();
  first.join();
  EXPECT_EQ(firstError, kAria2Cancelled);
}

TEST_F(ManagedAria2Test, WithoutAria2OnThePathSaysToInstallIt) {
  ManagedAria2Options o = Options();
  o.Program = "vessa-no-such-aria2c";
  ManagedAria2 aria2(o);
  std::string error;
  EXPECT_FALSE(aria2.Endpoint(error));
  EXPECT_TRUE(error.starts_with(kInstallAria2)) << error;
}

TEST_F(ManagedAria2Test, AKilledAria2IsRestartedAndTheDownloadGoesOnWhereItWas) {
  constexpr std::size_t kSize = 6u << 20;
  const std::string sha1 = ServeBigFile(kSize, 2 << 20);
  ManagedAria2 aria2(Options());
  Aria2Task task;
  task.url = Url(0);
  task.out = u"big.bin";
  task.checksum = Aria2Sha1Checksum(ToUtf16(sha1));
  const std::string gid = Add(aria2, task);
  ASSERT_FALSE(gid.empty());
  const Aria2Status started = WaitFor(aria2, gid, [](const Aria2Status& s) { return s.CompletedLength > 0; });
  ASSERT_GT(started.CompletedLength, 0);
  ASSERT_LT(started.CompletedLength, static_cast<std::int64_t>(kSize));
  ::kill(aria2.Pid(), SIGKILL);
  const Aria2Status done = WaitFor(aria2, gid, [](const Aria2Status& s) { return DownloadEnded(s); });
  EXPECT_EQ(aria2.Starts(), 2);
  EXPECT_EQ(done.Status, S::Complete) << ToUtf8(DescribeDownload(done, true));
  EXPECT_TRUE(done.Sha1Verified);
  EXPECT_EQ(Sha1Of(m_root / "downloads" / "big.bin"), sha1);
  // aria2 wrote its control file a second apart at most: little is fetched twice.
  EXPECT_LT(BytesServed(), kSize * 12 / 10);
}

TEST_F(ManagedAria2Test, OneDownloadTakesEveryMirrorAndSurvivesOneThatFails) {
  constexpr std::size_t kSize = 4u << 20;
  const std::string sha1 = ServeBigFile(kSize, 4 << 20, "netcom");
  ManagedAria2 aria2(Options());
  Aria2Task task;
  task.url = Url(1);
  task.more = {Url(0), Url(2)};
  task.out = u"big.bin";
  task.checksum = Aria2Sha1Checksum(ToUtf16(sha1));
  const std::string gid = Add(aria2, task);
  const Aria2Status done = WaitFor(aria2, gid, [](const Aria2Status& s) { return DownloadEnded(s); });
  EXPECT_EQ(done.Status, S::Complete) << ToUtf8(DescribeDownload(done, true));
  EXPECT_TRUE(done.Sha1Verified);
  EXPECT_EQ(Sha1Of(m_root / "downloads" / "big.bin"), sha1);
  // Segments came from both mirrors that answer, and the failing one was asked.
  EXPECT_GT(m_mirrors[0].FileBytesServed(), 0u);
  EXPECT_GT(m_mirrors[2].FileBytesServed(), 0u);
  EXPECT_FALSE(m_mirrors[1].Requests().empty());
}

TEST_F(ManagedAria2Test, AFileOfTheSameNameInTheFolderIsNeverOverwritten) {
  const std::string sha1 = ServeBigFile(100 * 1024, 0);
  fs::create_directories(m_root / "downloads");
  std::ofstream(m_root / "downloads" / "big.bin") << "the user's own file\n";
  ManagedAria2 aria2(Options());
  Aria2Task task;
  task.url = Url(0);
  task.out = u"../big.bin";
  task.checksum = Aria2Sha1Checksum(ToUtf16(sha1));
  const std::string gid = Add(aria2, task);
  const Aria2Status done = WaitFor(aria2, gid, [](const Aria2Status& s) { return DownloadEnded(s); });
  EXPECT_EQ(done.Status, S::Complete) << ToUtf8(DescribeDownload(done, true));
  EXPECT_EQ(ReadFile(m_root / "downloads" / "big.bin"), "the user's own file\n");
  EXPECT_EQ(Sha1Of(m_root / "downloads" / "big.1.bin"), sha1);
  EXPECT_FALSE(fs::exists(m_root / "downloads" / ".." / "big.1.bin"));
}

}  // namespace
}  // namespace vessa
