// Hand-off and status of many downloads against a real aria2c with an RPC secret, the
// files served by the stand-in service.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "adapters/aria2/Aria2Downloads.h"
#include "tests/adapters/aria2/Aria2Daemon.h"
#include "tests/support/StandIn.h"
#include "text/Utf.h"

namespace vessa {
namespace {

using testing::Aria2Daemon;
using testing::KnownDownloads;
using Fate = Aria2Added::Fate;
using S = Aria2Status::State;

Aria2Task Task(std::u16string url) {
  Aria2Task task;
  task.url = std::move(url);
  return task;
}

class Aria2DownloadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_daemon.Start(DaemonOptions())) << "aria2c could not be started";
    ASSERT_TRUE(m_service.Start());
    m_proxy.emplace();  // the RPC calls must not follow it
  }
  virtual std::vector<std::string> DaemonOptions() { return {}; }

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
  Aria2Status WaitForEnd(const std::string& gid, bool checkSha1 = false) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    Aria2Status last;
    while (std::chrono::steady_clock::now() < deadline) {
      std::string error;
      std::vector<Aria2Status> all = Aria2StatusAll(m_daemon.Endpoint(), {gid}, error, 3000, {checkSha1});
      EXPECT_EQ(error, "");
      if (all.size() == 1) last = all[0];
      if (DownloadEnded(last)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return last;
  }

  Aria2Daemon m_daemon;
  std::optional<testing::ClosedPortProxy> m_proxy;
  standin::Service m_service;
};

// A daemon that answers and does next to nothing: downloads wait paused, or are
// "complete" at once without a byte written.
class PausedAria2Test : public Aria2DownloadsTest {
  std::vector<std::string> DaemonOptions() override {
    return {"--pause=true", "--max-download-result=100000"};
  }
};
class DryRunAria2Test : public Aria2DownloadsTest {
  std::vector<std::string> DaemonOptions() override { return {"--dry-run=true"}; }
};
// One request past 4 KiB is dropped by this daemon.
class SmallRequestAria2Test : public Aria2DownloadsTest {
  std::vector<std::string> DaemonOptions() override {
    return {"--pause=true", "--max-download-result=1000", "--rpc-max-request-size=4K"};
  }
};

// aria2 said where the download is (a task to a closed port that started at once may
// have failed already).
bool Answered(const Aria2Status& s) {
  return !s.Lost && s.Status != S::Unknown;
}

std::vector<Aria2Task> ClosedPortTasks(int n) {
  std::vector<Aria2Task> tasks(n);
  for (int i = 0; i < n; ++i) tasks[i].url = u"http://127.0.0.1:9/file" + ToUtf16(std::to_string(i));
  return tasks;
}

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
    ASSERT_TRUE(added[i].Ok()) << added[i].Message;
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
    EXPECT_FALSE(added[i].Ok()) << i;
    EXPECT_EQ(added[i].Gid, "") << i;
    EXPECT_EQ(added[i].Message, "only http, https and ftp URLs are handed to the download manager") << i;
  }
  std::map<std::string, std::u16string> known;
  for (const auto& [gid, uri] : KnownDownloads(m_daemon.Endpoint())) known[ToUtf8(gid)] = uri;
  ASSERT_EQ(known.size(), 2u);
  for (std::size_t i : {1u, 3u}) {
    ASSERT_TRUE(added[i].Ok()) << added[i].Message;
    EXPECT_EQ(known[added[i].Gid], tasks[i].url) << i;
  }

  // Nothing left to send: no exchange at all, so an endpoint nobody listens on is no error.
  added = Aria2AddAll(Aria2Endpoint{"http://127.0.0.1:9/jsonrpc", ""}, {tasks[2]}, error, 2000);
  EXPECT_EQ(error, "");
  ASSERT_EQ(added.size(), 1u);
  EXPECT_FALSE(added[0].Ok());
}

TEST_F(Aria2DownloadsTest, ARightSha1CompletesVerifiedAndAWrongOneEndsInAria2sError) {
  const standin::DemoFile* file = standin::FindDemoFile("vessademo1");
  ASSERT_NE(file, nullptr);
  std::vector<Aria2Task> tasks(3);
  tasks[0] = {FileUrl("vessademo1"), u"right.txt", {}, {}, Aria2Sha1Checksum(ToUtf16(file->Sha1))};
  // Not 40 digits: no checksum goes to aria2, and nothing may say it was verified.
  tasks[2] = {FileUrl("vessademo1"), u"short.txt", {}, {}, Aria2Sha1Checksum(ToUtf16(file->Sha1).substr(1))};
  tasks[1] = {FileUrl("vessademo1"),
              u"wrong.txt",
              {},
              {},
              Aria2Sha1Checksum(u"0000000000000000000000000000000000000000")};
  std::string error;
  std::vector<Aria2Added> added = Aria2AddAll(m_daemon.Endpoint(), tasks, error);
  ASSERT_EQ(error, "");
  ASSERT_TRUE(added.size() == 3 && added[0].Ok() && added[1].Ok() && added[2].Ok());

  Aria2Status right = WaitForEnd(added[0].Gid, true);
  EXPECT_EQ(right.Status, Aria2Status::State::Complete);
  EXPECT_EQ(right.CompletedLength, static_cast<std::int64_t>(file->Content.size()));
  EXPECT_EQ(DescribeDownload(right, true), u"complete, SHA1 verified");
  // What a reader of the file asks: all of it is final, at the path aria2 wrote.
  std::vector<Aria2FinalBytes> final =
      Aria2FinalBytesAll(m_daemon.Endpoint(), {added[0].Gid, "00000000000000aa"}, error);
  EXPECT_EQ(error, "");
  ASSERT_EQ(final.size(), 2u);
  EXPECT_EQ(final[0].Final, static_cast<std::int64_t>(file->Content.size()));
  EXPECT_TRUE(final[0].Path.ends_with("/right.txt")) << final[0].Path;
  EXPECT_EQ(final[1].Final, -1);  // a GID aria2 does not know

  Aria2Status shortSha1 = WaitForEnd(added[2].Gid, true);
  EXPECT_EQ(shortSha1.Status, Aria2Status::State::Complete);
  EXPECT_EQ(DescribeDownload(shortSha1, !tasks[2].checksum.empty()), u"complete");

  Aria2Status wrong = WaitForEnd(added[1].Gid, true);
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
  EXPECT_FALSE(added[0].Ok());
  EXPECT_EQ(added[0].Message, "authorization failed, check the RPC secret");
  EXPECT_TRUE(KnownDownloads(m_daemon.Endpoint()).empty());

  // A GID aria2 does not know.
  std::vector<Aria2Status> status = Aria2StatusAll(m_daemon.Endpoint(), {"00000000000000aa"}, error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0].Status, Aria2Status::State::Unknown);
  EXPECT_NE(status[0].ErrorMessage.find("not found"), std::string::npos) << status[0].ErrorMessage;

  // No aria2 at all: one error for the exchange, and the task surely not sent.
  m_daemon.Stop();
  added = Aria2AddAll(m_daemon.Endpoint(), {Task(u"http://127.0.0.1:9/x")}, error, 2000);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].What, Fate::NotSent);
  EXPECT_NE(error.find("cannot reach aria2"), std::string::npos) << error;
  status = Aria2StatusAll(m_daemon.Endpoint(), {"00000000000000aa"}, error, 2000);
  ASSERT_EQ(status.size(), 1u);
  EXPECT_TRUE(status[0].Lost);
  EXPECT_FALSE(DownloadEnded(status[0]));

  // An endpoint that takes the request and never answers: aria2 may hold the tasks.
  testing::MisbehavingEndpoint silent(false);
  added = Aria2AddAll(silent.Endpoint(), ClosedPortTasks(3), error, 300);
  ASSERT_EQ(added.size(), 3u);
  for (const Aria2Added& a : added) EXPECT_EQ(a.What, Fate::Unknown);
  EXPECT_NE(error.find("did not answer within 300 ms"), std::string::npos) << error;
  EXPECT_EQ(DescribeDownload(Aria2StatusAll(silent.Endpoint(), {"g"}, error, 300)[0], false),
            kAria2StateUnknown);
}

TEST_F(SmallRequestAria2Test, TasksGoInRequestsWithinAria2sLimitInOrder) {
  std::vector<Aria2Task> tasks = ClosedPortTasks(40);  // about 5 KiB of calls in all
  std::string error;
  const Aria2Chunks chunks{.RequestBytes = 3000, .AddCalls = 2000, .StatusCalls = 7, .OptionCalls = 3};
  std::vector<Aria2Added> added = Aria2AddAll(m_daemon.Endpoint(), tasks, error, 10000, chunks);
  ASSERT_EQ(error, "");
  ASSERT_EQ(added.size(), tasks.size());
  // A download that starts may be between aria2's lists while they are read: read again.
  std::map<std::string, std::u16string> known;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (known.size() < tasks.size() && std::chrono::steady_clock::now() < deadline)
    for (const auto& [gid, uri] : KnownDownloads(m_daemon.Endpoint())) known[ToUtf8(gid)] = uri;
  EXPECT_EQ(known.size(), tasks.size());
  std::vector<std::string> gids;
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    ASSERT_TRUE(added[i].Ok()) << i << ": " << added[i].Message;
    EXPECT_EQ(known[added[i].Gid], tasks[i].url) << i;
    gids.push_back(added[i].Gid);
  }
  std::reverse(gids.begin(), gids.end());
  std::vector<Aria2Status> status = Aria2StatusAll(m_daemon.Endpoint(), gids, error, 3000, {}, chunks);
  ASSERT_EQ(error, "");
  ASSERT_EQ(status.size(), gids.size());
  for (std::size_t i = 0; i < gids.size(); ++i) {
    EXPECT_EQ(status[i].Gid, gids[i]);
    EXPECT_TRUE(Answered(status[i])) << i << ": " << status[i].ErrorMessage;
  }
}

// 10,000 downloads: more than aria2 takes in one request by default, and their states
// more than kAria2ReplyLimit in one reply.
TEST_F(PausedAria2Test, TenThousandTasksHandOffAndShowTheirStates) {
  std::vector<Aria2Task> tasks = ClosedPortTasks(10000);
  std::string error;
  std::vector<Aria2Added> added = Aria2AddAll(m_daemon.Endpoint(), tasks, error);
  ASSERT_EQ(error, "");
  std::vector<std::string> gids;
  for (const Aria2Added& a : added) {
    ASSERT_TRUE(a.Ok()) << a.Message;
    gids.push_back(a.Gid);
  }
  // Asked all in one multicall, the reply passes the cap and is asked again in halves.
  for (const Aria2Chunks& chunks :
       {Aria2Chunks{}, Aria2Chunks{.RequestBytes = 1u << 30, .StatusCalls = 1u << 30}}) {
    std::vector<Aria2Status> status = Aria2StatusAll(m_daemon.Endpoint(), gids, error, 3000, {}, chunks);
    ASSERT_EQ(error, "");
    ASSERT_EQ(status.size(), gids.size());
    EXPECT_EQ(std::count_if(status.begin(), status.end(), Answered), 10000);
  }
}

// aria2 calls a download complete after a dry run without checking anything.
TEST_F(DryRunAria2Test, ADryRunIsNeverSha1Verified) {
  const standin::DemoFile* file = standin::FindDemoFile("vessademo1");
  ASSERT_NE(file, nullptr);
  std::vector<Aria2Task> tasks = {
      {FileUrl("vessademo1"), u"right.txt", {}, {}, Aria2Sha1Checksum(ToUtf16(file->Sha1))},
      {FileUrl("vessademo1"), u"wrong.txt", {}, {}, Aria2Sha1Checksum(std::u16string(40, u'0'))}};
  std::string error;
  std::vector<Aria2Added> added = Aria2AddAll(m_daemon.Endpoint(), tasks, error);
  ASSERT_EQ(error, "");
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    ASSERT_TRUE(added[i].Ok()) << added[i].Message;
    Aria2Status s = WaitForEnd(added[i].Gid, true);
    EXPECT_EQ(s.Status, S::Complete) << i;
    EXPECT_FALSE(s.Sha1Verified) << i;
    EXPECT_EQ(DescribeDownload(s, true), u"complete, SHA1 not checked by aria2") << i;
  }
}

// An endpoint that answers every request with the body it is given.
class FixedAnswer {
 public:
  FixedAnswer() {
    m_server.Post("/jsonrpc", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(m_mutex);
      res.set_content(m_body, "application/json");
    });
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });  // listens from the bind on
  }
  ~FixedAnswer() {
    m_server.stop();
    m_thread.join();
  }
  void Answer(std::string body) {
    std::lock_guard lock(m_mutex);
    m_body = std::move(body);
  }
  Aria2Endpoint Endpoint() const { return {"http://127.0.0.1:" + std::to_string(m_port) + "/jsonrpc", ""}; }

 private:
  httplib::Server m_server;
  std::mutex m_mutex;
  std::string m_body;
  int m_port = 0;
  std::thread m_thread;
};

// What a hostile download manager might answer: control characters and a message far
// longer than a cell in its status texts.
TEST(Aria2DownloadsHostileAnswer, StatusTextsAreBoundedAndControlCharactersBecomeSpaces) {
  FixedAnswer server;
  const std::string message = "\u001b]0;owned\u0007\r\n" + std::string(5000, 'x');
  server.Answer(R"({"jsonrpc":"2.0","id":"vessa","result":[[{"gid":"g\u001b1","status":"error",)"
                R"("errorCode":"1\u0007","errorMessage":")" +
                message + R"("}]]})");
  std::string error;
  std::vector<Aria2Status> status = Aria2StatusAll(server.Endpoint(), {"g1"}, error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0].Status, Aria2Status::State::Error);
  EXPECT_EQ(status[0].ErrorCode, "1 ");
  EXPECT_EQ(status[0].ErrorMessage, " ]0;owned   " + std::string(300 - 12, 'x'));
}

// Answers of the wrong shape end as an error of the exchange, each entry not known.
TEST(Aria2DownloadsHostileAnswer, AnswersOfAnotherShapeEndAsAnError) {
  FixedAnswer server;
  const std::string shape = "aria2 gave a reply of another shape to system.multicall";
  const std::string noReply = "no JSON-RPC reply from " + server.Endpoint().url + " (HTTP status 200)";
  struct Case {
    std::string body, error;
  } cases[] = {
      {R"({"result":[["aaaaaaaaaaaaaaaa"]]})", shape},                             // one entry for two calls
      {R"({"result":[["aaaaaaaaaaaaaaaa"],["bbbbbbbbbbbbbbbb"],["c"]]})", shape},  // three
      {R"({"result":[["aaaaaaaaaaaaaaaa"],["bbbbbbbb)", noReply},                  // cut off
      {R"({"result":{"a":1}})", shape},
      {"", noReply},
  };
  for (const Case& c : cases) {
    server.Answer(c.body);
    std::string error;
    std::vector<Aria2Added> added = Aria2AddAll(server.Endpoint(), ClosedPortTasks(2), error);
    EXPECT_EQ(error, c.error) << c.body;
    ASSERT_EQ(added.size(), 2u) << c.body;
    for (const Aria2Added& a : added) EXPECT_EQ(a.What, Fate::Unknown) << c.body;
    std::vector<Aria2Status> status = Aria2StatusAll(server.Endpoint(), {"a", "b"}, error);
    EXPECT_EQ(error, c.error) << c.body;
    ASSERT_EQ(status.size(), 2u) << c.body;
    for (const Aria2Status& s : status) EXPECT_TRUE(s.Lost && !DownloadEnded(s)) << c.body;
  }
}

// Each field of aria2's answer lands in its own place, and a GID aria2 no longer knows
// (removed and purged) needs no more asking.
TEST(Aria2DownloadsHostileAnswer, FieldsOfTheAnswerAreReadIntoTheirPlaces) {
  FixedAnswer server;
  server.Answer(
      R"({"result":[[{"gid":"a","status":"active","totalLength":"100","completedLength":"25",)"
      R"("downloadSpeed":"2048","errorCode":"0","errorMessage":""}],)"
      R"({"code":1,"message":"GID b is not found"},)"
      R"([{"gid":"c","status":"removed","totalLength":"0","completedLength":"0","downloadSpeed":"0"}]]})");
  std::string error;
  std::vector<Aria2Status> status = Aria2StatusAll(server.Endpoint(), {"a", "b", "c"}, error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(status.size(), 3u);
  EXPECT_EQ(status[0].TotalLength, 100);
  EXPECT_EQ(status[0].CompletedLength, 25);
  EXPECT_EQ(status[0].DownloadSpeed, 2048);
  EXPECT_EQ(DescribeDownload(status[0], false), u"active 25% 2.0 KB/s");
  EXPECT_FALSE(DownloadEnded(status[0]));
  EXPECT_EQ(DescribeDownload(status[1], false), u"unknown: GID b is not found");
  EXPECT_TRUE(DownloadEnded(status[1]));
  EXPECT_EQ(DescribeDownload(status[2], false), u"removed");
  EXPECT_TRUE(DownloadEnded(status[2]));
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

// Pieces of 4 bytes: only the unbroken run from piece 0 counts, the short last piece
// ends at the file's end.
TEST(Aria2CompletePrefix, CountsTheCompletePiecesFromTheStartUpToTheFirstMissingOne) {
  struct Case {
    std::u16string_view bitfield;
    std::int64_t pieces, total, expected;
  } cases[] = {
      {u"00", 8, 32, 0},     {u"80", 8, 32, 4},  // piece 0
      {u"40", 8, 32, 0},                         // piece 1 alone
      {u"e0", 8, 32, 12},                        // 0, 1, 2
      {u"bf", 8, 32, 4},                         // 0, then 1 missing
      {u"f8", 8, 32, 20},                        // across the digits
      {u"FE", 7, 26, 26},                        // all seven, the last of 2 bytes
      {u"fc", 7, 26, 24},                        // all but the short last
      {u"ff", 7, 26, 26},                        // a spare bit set counts for nothing
      {u"fffff", 7, 26, 26},                     // more digits than pieces
      {u"f", 7, 26, 16},                         // fewer digits than pieces
      {u"fx", 7, 26, 16},                        // not hex from x on
      {u"", 7, 26, 0},       {u"ff", 0, 26, 0},  // no pieces yet
      {u"ff", 8, 0, 0},                          // no length yet
  };
  for (const Case& c : cases)
    EXPECT_EQ(Aria2CompletePrefix(c.bitfield, 4, c.pieces, c.total), c.expected) << ToUtf8(c.bitfield);
  EXPECT_EQ(Aria2CompletePrefix(u"ff", INT64_MAX / 2, 8, INT64_MAX), INT64_MAX);  // no overflow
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
  Aria2Status lost = status(S::Unknown);
  lost.Lost = true;
  Aria2Status verified = status(S::Complete);
  verified.Sha1Verified = true;
  struct Case {
    Aria2Status status;
    bool checksum;
    std::u16string_view expected;
  } cases[] = {
      {status(S::Waiting), false, u"waiting"},
      {status(S::Active, 200, 50, 2048), false, u"active 25% 2.0 KB/s"},
      {status(S::Active, 100, 29, 0), false, u"active 29% 0 B/s"},  // not 28, as 0.29 * 100 gives
      {status(S::Active, INT64_MAX, INT64_MAX / 2, 0), false, u"active 50% 0 B/s"},
      {status(S::Active, 0, 0, 10), false, u"active 10 B/s"},  // length not known yet
      {status(S::Active, 10, 20, 3 << 20), false, u"active 100% 3.0 MB/s"},
      {status(S::Complete), false, u"complete"},
      {verified, true, u"complete, SHA1 verified"},
      {status(S::Complete), true, u"complete, SHA1 not checked by aria2"},
      {verified, false, u"complete"},
      {status(S::Error, 0, 0, 0, "32", "Checksum validation failed."), true,
       u"error: Checksum validation failed."},
      {status(S::Error, 0, 0, 0, "32", ""), true, u"error: checksum validation failed (aria2 error 32)"},
      {status(S::Error, 0, 0, 0, "1", ""), false, u"error: aria2 error 1"},
      {status(S::Removed), false, u"removed"},
      {lost, true, kAria2StateUnknown},
  };
  for (const Case& c : cases) EXPECT_EQ(DescribeDownload(c.status, c.checksum), c.expected);
}

}  // namespace
}  // namespace vessa
