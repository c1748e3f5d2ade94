// Hand-off and status of many downloads against a real aria2c with an RPC secret, the
// files served by the stand-in service.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <map>
#include <thread>

#include "adapters/aria2/Aria2Downloads.h"
#include "tests/adapters/aria2/Aria2Daemon.h"
#include "tests/support/StandIn.h"
#include "text/Utf.h"

namespace vessa {
namespace {

using testing::Aria2Daemon;
using testing::KnownDownloads;

Aria2Task Task(std::u16string url) {
  Aria2Task task;
  task.url = std::move(url);
  return task;
}

class Aria2DownloadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_daemon.Start()) << "aria2c could not be started";
    ASSERT_TRUE(m_service.Start());
  }

  // The URL of the stand-in's telecom copy of a demo file.
  std::u16string FileUrl(std::string_view pickCode) {
    return ToUtf16(m_service.BaseUrl() + "/files/telecom/" + std::string(pickCode) + "/" +
                   std::string(pickCode) + ".txt");
  }

  std::u16string Option(const std::string& gid, std::u16string_view key) {
    Aria2Reply reply = Aria2Call(m_daemon.Endpoint(), "aria2.getOption", "[\"" + gid + "\"]");
    Dictionary* options = reply.result.AsDictionary();
    if (!options || !options->Exists(key)) return {};
    return std::u16string(options->Item(key).AsText());
  }

  // Polls (a few times a second, as the window does) until the download stops.
  Aria2Status WaitForEnd(const std::string& gid) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    Aria2Status last;
    while (std::chrono::steady_clock::now() < deadline) {
      std::string error;
      std::vector<Aria2Status> all = Aria2StatusAll(m_daemon.Endpoint(), {gid}, error);
      EXPECT_EQ(error, "");
      if (all.size() == 1) last = all[0];
      using S = Aria2Status::State;
      if (last.Status == S::Complete || last.Status == S::Error || last.Status == S::Removed) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return last;
  }

  Aria2Daemon m_daemon;
  standin::Service m_service;
};

TEST_F(Aria2DownloadsTest, OneMulticallHandsOffEveryTaskWithNameAndChecksum) {
  // Tasks to a closed port: nothing downloads, the queue is what is looked at.
  std::vector<Aria2Task> tasks(3);
  for (int i = 0; i < 3; ++i) {
    tasks[i].url = u"http://127.0.0.1:9/file" + ToUtf16(std::to_string(i));
    tasks[i].out = u"../../name " + ToUtf16(std::to_string(i)) + u".bin";
  }
  tasks[1].checksum = Aria2Sha1Checksum(u"1F0A797B72AB78079C3DC95771E0C30C4DBD610E");
  std::string error;
  std::vector<Aria2Added> added = Aria2AddAll(m_daemon.Endpoint(), tasks, error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(added.size(), 3u);
  // A download moving between aria2's lists may show in two of them: count GIDs.
  std::map<std::string, std::u16string> known;
  for (const auto& [gid, uri] : KnownDownloads(m_daemon.Endpoint())) known[ToUtf8(gid)] = uri;
  ASSERT_EQ(known.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(added[i].Ok) << added[i].Message;
    EXPECT_EQ(known[added[i].Gid], tasks[i].url) << "task " << i;
    EXPECT_EQ(Option(added[i].Gid, u"out"), u"name " + ToUtf16(std::to_string(i)) + u".bin");
  }
  EXPECT_EQ(Option(added[1].Gid, u"checksum"), u"sha-1=1f0a797b72ab78079c3dc95771e0c30c4dbd610e");
  EXPECT_EQ(Option(added[0].Gid, u"checksum"), u"");
}

// The check is inside the hand-off, so no caller can send aria2 a URL of another scheme.
TEST_F(Aria2DownloadsTest, URLsOfOtherSchemesAreRefusedPerTaskAndNeverSent) {
  const std::vector<Aria2Task> tasks = {Task(u"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567"),
                                        Task(u"http://127.0.0.1:9/kept"), Task(u"file:///etc/passwd"),
                                        Task(u"ftp://127.0.0.1:9/kept")};
  std::string error;
  std::vector<Aria2Added> added = Aria2AddAll(m_daemon.Endpoint(), tasks, error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(added.size(), 4u);
  for (std::size_t i : {0u, 2u}) {
    EXPECT_FALSE(added[i].Ok) << i;
    EXPECT_EQ(added[i].Gid, "") << i;
    EXPECT_EQ(added[i].Message, "only http, https and ftp URLs are handed to the download manager") << i;
  }
  std::map<std::string, std::u16string> known;
  for (const auto& [gid, uri] : KnownDownloads(m_daemon.Endpoint())) known[ToUtf8(gid)] = uri;
  ASSERT_EQ(known.size(), 2u);
  for (std::size_t i : {1u, 3u}) {
    ASSERT_TRUE(added[i].Ok) << added[i].Message;
    EXPECT_EQ(known[added[i].Gid], tasks[i].url) << i;
  }

  // Nothing left to send: no exchange at all, so an endpoint nobody listens on is no error.
  added = Aria2AddAll(Aria2Endpoint{"http://127.0.0.1:9/jsonrpc", ""}, {tasks[2]}, error, 2000);
  EXPECT_EQ(error, "");
  ASSERT_EQ(added.size(), 1u);
  EXPECT_FALSE(added[0].Ok);
}

TEST_F(Aria2DownloadsTest, ARightSha1CompletesVerifiedAndAWrongOneEndsInAria2sError) {
  const standin::DemoFile* file = standin::FindDemoFile("vessademo1");
  ASSERT_NE(file, nullptr);
  std::vector<Aria2Task> tasks(2);
  tasks[0] = {FileUrl("vessademo1"), u"right.txt", {}, {}, Aria2Sha1Checksum(ToUtf16(file->Sha1))};
  tasks[1] = {FileUrl("vessademo1"),
              u"wrong.txt",
              {},
              {},
              Aria2Sha1Checksum(u"0000000000000000000000000000000000000000")};
  std::string error;
  std::vector<Aria2Added> added = Aria2AddAll(m_daemon.Endpoint(), tasks, error);
  ASSERT_EQ(error, "");
  ASSERT_TRUE(added.size() == 2 && added[0].Ok && added[1].Ok);

  Aria2Status right = WaitForEnd(added[0].Gid);
  EXPECT_EQ(right.Status, Aria2Status::State::Complete);
  EXPECT_EQ(right.CompletedLength, static_cast<std::int64_t>(file->Content.size()));
  EXPECT_EQ(DescribeDownload(right, true), u"complete, SHA1 verified");

  Aria2Status wrong = WaitForEnd(added[1].Gid);
  EXPECT_EQ(wrong.Status, Aria2Status::State::Error);
  EXPECT_EQ(wrong.ErrorCode, "32");  // aria2's code for a failed checksum
  EXPECT_EQ(DescribeDownload(wrong, true).substr(0, 7), u"error: ");
}

TEST_F(Aria2DownloadsTest, FaultsAreReportedPerEntryOrForTheWholeExchange) {
  // A wrong secret: aria2 refuses each call inside the multicall.
  Aria2Endpoint wrongSecret{m_daemon.Endpoint().url, "not-the-secret"};
  std::string error;
  std::vector<Aria2Added> added = Aria2AddAll(wrongSecret, {Task(u"http://127.0.0.1:9/x")}, error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(added.size(), 1u);
  EXPECT_FALSE(added[0].Ok);
  EXPECT_EQ(added[0].Message, "authorization failed, check the RPC secret");
  EXPECT_TRUE(KnownDownloads(m_daemon.Endpoint()).empty());

  // A GID aria2 does not know.
  std::vector<Aria2Status> status = Aria2StatusAll(m_daemon.Endpoint(), {"00000000000000aa"}, error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0].Status, Aria2Status::State::Unknown);
  EXPECT_NE(status[0].ErrorMessage.find("not found"), std::string::npos) << status[0].ErrorMessage;

  // No aria2 at all: one error for the exchange, and no entries.
  m_daemon.Stop();
  added = Aria2AddAll(m_daemon.Endpoint(), {Task(u"http://127.0.0.1:9/x")}, error, 2000);
  EXPECT_TRUE(added.empty());
  EXPECT_NE(error.find("cannot reach aria2"), std::string::npos) << error;
}

// An endpoint that answers every call as a hostile download manager would: control
// characters and a message far longer than a cell in its status texts.
TEST(Aria2DownloadsHostileAnswer, StatusTextsAreBoundedAndControlCharactersBecomeSpaces) {
  httplib::Server server;
  const std::string message = "\u001b]0;owned\u0007\r\n" + std::string(5000, 'x');
  server.Post("/jsonrpc", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"jsonrpc":"2.0","id":"vessa","result":[[{"gid":"g\u001b1","status":"error",)"
                    R"("errorCode":"1\u0007","errorMessage":")" +
                        message + R"("}]]})",
                    "application/json");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving([&] { server.listen_after_bind(); });  // the socket listens from the bind on
  std::string error;
  std::vector<Aria2Status> status =
      Aria2StatusAll({"http://127.0.0.1:" + std::to_string(port) + "/jsonrpc", ""}, {"g1"}, error);
  server.stop();
  serving.join();
  ASSERT_EQ(error, "");
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0].Status, Aria2Status::State::Error);
  EXPECT_EQ(status[0].ErrorCode, "1 ");
  EXPECT_EQ(status[0].ErrorMessage, " ]0;owned   " + std::string(300 - 12, 'x'));
}

TEST(Aria2Sha1Checksum, OnlyFortyHexDigitsGiveAChecksum) {
  struct Case {
    std::u16string_view sha1, expected;
  } cases[] = {
      {u"1F0A797B72AB78079C3DC95771E0C30C4DBD610E", u"sha-1=1f0a797b72ab78079c3dc95771e0c30c4dbd610e"},
      {u"6866491876f4ff73702d03e64bd20261e19ebd70", u"sha-1=6866491876f4ff73702d03e64bd20261e19ebd70"},
      {u"1F0A797B72AB78079C3DC95771E0C30C4DBD610", u""},    // 39 digits
      {u"1F0A797B72AB78079C3DC95771E0C30C4DBD610EE", u""},  // 41
      {u"1F0A797B72AB78079C3DC95771E0C30C4DBD610G", u""},   // not hex
      {u"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(Aria2Sha1Checksum(c.sha1), c.expected) << ToUtf8(c.sha1);
}

TEST(DescribeDownload, StatesInWords) {
  using S = Aria2Status::State;
  auto status = [](S state, std::int64_t total = 0, std::int64_t completed = 0, std::int64_t speed = 0,
                   std::string code = "", std::string message = "") {
    Aria2Status s;
    s.Gid = "g";
    s.Status = state;
    s.TotalLength = total;
    s.CompletedLength = completed;
    s.DownloadSpeed = speed;
    s.ErrorCode = std::move(code);
    s.ErrorMessage = std::move(message);
    return s;
  };
  struct Case {
    Aria2Status status;
    bool checksum;
    std::u16string_view expected;
  } cases[] = {
      {status(S::Waiting), false, u"waiting"},
      {status(S::Active, 200, 50, 2048), false, u"active 25% 2.0 KB/s"},
      {status(S::Active, 0, 0, 10), false, u"active 10 B/s"},  // length not known yet
      {status(S::Active, 10, 20, 3 << 20), false, u"active 100% 3.0 MB/s"},
      {status(S::Complete), false, u"complete"},
      {status(S::Complete), true, u"complete, SHA1 verified"},
      {status(S::Error, 0, 0, 0, "32", "Checksum validation failed."), true,
       u"error: Checksum validation failed."},
      {status(S::Error, 0, 0, 0, "32", ""), true, u"error: checksum validation failed (aria2 error 32)"},
      {status(S::Error, 0, 0, 0, "1", ""), false, u"error: aria2 error 1"},
      {status(S::Removed), false, u"removed"},
  };
  for (const Case& c : cases) EXPECT_EQ(DescribeDownload(c.status, c.checksum), c.expected);
}

}  // namespace
}  // namespace vessa
