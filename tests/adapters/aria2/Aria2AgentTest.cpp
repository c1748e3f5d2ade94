// The download manager's agent against a real aria2c on a free loopback port with an RPC
// secret.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <thread>

#include "adapters/aria2/Aria2Agent.h"
#include "json/JSON.h"
#include "tests/adapters/aria2/Aria2Daemon.h"
#include "text/RuntimeError.h"
#include "text/Utf.h"

namespace vessa {
namespace {

using testing::Aria2Daemon;
using testing::FreeLoopbackPort;
using testing::KnownDownloads;
using testing::MisbehavingEndpoint;

// Checks how downloads are handed to aria2, through the native calls and through the late-bound
// ones. The Aria2AgentTest cases share one aria2c process, so downloads added by one test stay
// visible to later ones, and the checks look for particular URLs or GIDs instead of counting. They
// commit tasks and then ask aria2 over RPC what it stored. The Aria2EndpointTest cases need no
// aria2c: they use listeners that stay silent or never finish, a port without a listener, or no
// endpoint at all.
class Aria2AgentTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_daemon = new Aria2Daemon;
    // A daemon that did not start is left null, which SetUp turns into a failure of each test in
    // the suite before its body can use the pointer.
    if (!s_daemon->Start()) {
      delete s_daemon;
      s_daemon = nullptr;
    }
    s_proxy = new testing::ClosedPortProxy;  // the RPC calls must not follow it
  }
  static void TearDownTestSuite() {
    delete s_daemon;
    s_daemon = nullptr;
    // Deleting it unsets the proxy variables, so they do not outlast this suite.
    delete s_proxy;
    s_proxy = nullptr;
  }
  void SetUp() override {
    if (!s_daemon) GTEST_FAIL() << "aria2c could not be started";
  }

  std::vector<std::pair<std::u16string, std::u16string>> Known() {
    return KnownDownloads(s_daemon->Endpoint());
  }
  std::u16string Option(const std::u16string& gid, std::u16string_view key) {
    // Copying unit by unit into a narrow string is enough because a GID consists of hexadecimal
    // digits, which need no JSON escaping either.
    std::string params = "[\"" + std::string(gid.begin(), gid.end()) + "\"]";
    Aria2Reply reply = Aria2Call(s_daemon->Endpoint(), "aria2.getOption", params);
    Dictionary* options = reply.result.AsDictionary();
    // An option aria2 does not list and a reply without a result object both read as the empty
    // text.
    if (!options || !options->Exists(key)) return {};
    return std::u16string(options->Item(key).AsText());
  }

  static inline Aria2Daemon* s_daemon = nullptr;
  static inline testing::ClosedPortProxy* s_proxy = nullptr;
};

TEST_F(Aria2AgentTest, LateBoundHandOffQueuesTheUrlInAria2) {
  AutomationRegistry registry;
  RegisterAria2Agent(registry, s_daemon->Endpoint());
  auto agent = registry.CreateObject(kThunderAgentProgId);
  const std::u16string url = u"http://127.0.0.1:9/电信/file one.bin";
  AutoValue pURL = url, pFileName = std::u16string(), pPath = std::u16string(),
            pComments = std::u16string(u"电信站点"), pReferURL = std::u16string(),
            nStartMode = std::int16_t{-1}, nOnlyFromOrigin = std::int16_t{0},
            nOriginThreadCount = std::int16_t{-1}, one = std::int16_t{1};
  // AddTask only fills the queue; the URL reaches aria2 with CommitTasks2.
  CallByRef(*agent, u"AddTask", pURL, pFileName, pPath, pComments, pReferURL, nStartMode, nOnlyFromOrigin,
            nOriginThreadCount);
  CallByRef(*agent, u"CommitTasks2", one);

  bool arrived = false;
  // aria2 reports the URL in percent-encoded UTF-8: 电 is the bytes E7 94 B5, 信 is E4 BF A1 and the
  // space is 20. The whole list is searched because it also holds the downloads of other tests.
  for (const auto& [gid, uri] : Known())
    arrived |= uri == u"http://127.0.0.1:9/%E7%94%B5%E4%BF%A1/file%20one.bin";
  EXPECT_TRUE(arrived) << "aria2 does not know the URL";
}

TEST_F(Aria2AgentTest, NativeTaskCarriesNameReferrerAndChecksum) {
  Aria2Agent agent(s_daemon->Endpoint());
  Aria2Task task{u"http://127.0.0.1:9/demo.txt", u"示例.txt", u"", u"http://127.0.0.1:9/", u""};
  task.checksum = u"sha-1=a94a8fe5ccb19ba61c4c0873d391e987982fbbd3";
  agent.Queue(task);
  Aria2Reply reply = agent.Commit();
  ASSERT_TRUE(reply.ok) << reply.message;
  EXPECT_EQ(agent.QueuedCount(), 0u);
  // With a single task queued, the result is its GID, the handle for reading the stored options
  // back.
  std::u16string gid(reply.result.AsText());
  // Unlike the URL, the file name must arrive unencoded, with its characters intact.
  EXPECT_EQ(Option(gid, u"out"), u"示例.txt");
  EXPECT_EQ(Option(gid, u"referer"), u"http://127.0.0.1:9/");
  EXPECT_EQ(Option(gid, u"checksum"), u"sha-1=a94a8fe5ccb19ba61c4c0873d391e987982fbbd3");
}

// The file name is the service's text: it must not lead out of the download directory.
TEST_F(Aria2AgentTest, FileNameCannotLeaveTheDownloadDirectory) {
  // Each case pairs the queued name with the "out" option aria2 should then hold. Slash and
  // backslash both separate, and the last part is kept, so a\..\b.txt becomes b.txt; a lone ".."
  // leaves no name. The last case holds U+200D, U+202F and U+2065, which lie just outside the
  // removed ranges 200E to 200F, 202A to 202E and 2066 to 2069, and must survive.
  struct Case {
    std::u16string name, sent;
  } cases[] = {{u"../../.bashrc", u".bashrc"},
               {u"/etc/passwd", u"passwd"},
               {u"a\\..\\b.txt", u"b.txt"},
               {u"..", u""},
               {u"x\ny.txt", u"xy.txt"},
               // Bidirectional controls would make the saved name read otherwise.
               {u"report\u202Etxt.exe", u"reporttxt.exe"},
               {u"a\u200E\u200F\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069b", u"ab"},
               {u"c\u200D\u202F\u2065d", u"c\u200D\u202F\u2065d"}};
  for (const Case& c : cases) {
    // A fresh agent for each case keeps one task per commit, so the result is that task's GID.
    Aria2Agent agent(s_daemon->Endpoint());
    Aria2Task task;
    task.url = u"http://127.0.0.1:9/f";
    task.out = c.name;
    agent.Queue(task);
    Aria2Reply reply = agent.Commit();
    ASSERT_TRUE(reply.ok) << reply.message;
    EXPECT_EQ(Option(std::u16string(reply.result.AsText()), u"out"), c.sent);
  }
}

TEST_F(Aria2AgentTest, WrongSecretIsReportedAndRaisedToTheLateBoundCaller) {
  Aria2Endpoint wrong = s_daemon->Endpoint();
  wrong.secret = "not-the-secret";
  Aria2Agent agent(wrong);
  Aria2Task task;
  task.url = u"http://127.0.0.1:9/x";
  agent.Queue(task);
  Aria2Reply reply = agent.Commit();
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.message, "authorization failed, check the RPC secret");
  // The rejected secret itself must not appear in a message that may be shown or logged.
  EXPECT_EQ(reply.message.find("not-the-secret"), std::string::npos);

  AutoValue url = std::u16string(u"http://127.0.0.1:9/y"), one = std::int16_t{1};
  // The bad secret goes unnoticed while queueing, since nothing is sent yet. The same failure that
  // Commit reports in its reply becomes an exception in CommitTasks2.
  CallByRef(agent, u"AddTask", url);
  EXPECT_THROW(CallByRef(agent, u"CommitTasks2", one), RuntimeError);
}

// vessa-cli resolve --send N hands mirror N of each result to aria2 with the file name
// and the SHA1 as a checksum, and prints the GID; a wrong secret is named as such.
TEST_F(Aria2AgentTest, CliSendsTheMirrorWithNameAndChecksum) {
  const std::string cli = std::string(VESSA_BINARY_DIR) + "/cli/vessa-cli";
  // The process id keeps runs that happen at the same time out of each other's files.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vessa-send-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  auto run = [&](const std::string& secret, std::string& stderrText) {
    std::string port = s_daemon->Endpoint().url.substr(s_daemon->Endpoint().url.rfind(':') + 1);
    port = port.substr(0, port.find('/'));
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // command reads it. The secret is inserted without JSON escaping, so it must not contain
    // quotes or backslashes.
    std::ofstream(dir / "settings.json") << R"({"downloadManager": {"host": "127.0.0.1", "port": )" << port
                                         << R"(, "secret": ")" << secret << R"("}})";
    // The query of the service is not the aria2 client's and may follow a proxy.
    std::string command = "env -u http_proxy -u HTTPS_PROXY -u https_proxy -u ALL_PROXY -u all_proxy " + cli +
                          " resolve --demo --send 2 --settings " + (dir / "settings.json").string() + " >" +
                          (dir / "stdout.txt").string() + " 2>" + (dir / "stderr.txt").string();
    int status = std::system(command.c_str());
    std::ifstream in(dir / "stderr.txt");
    stderrText.assign(std::istreambuf_iterator<char>(in), {});
    // A run ended by a signal gives -1, which matches neither of the exit codes expected below.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  std::string errors;
  ASSERT_EQ(run(Aria2Daemon::kSecret, errors), 0) << errors;
  std::u16string gid;
  for (const auto& [id, uri] : Known())
    if (uri.find(u"/files/netcom/vessademo1/vessademo1.txt") != std::u16string::npos) gid = id;
  ASSERT_FALSE(gid.empty()) << "the netcom mirror did not arrive";
  EXPECT_EQ(Option(gid, u"out"), u"演示文件一.txt");
  EXPECT_EQ(Option(gid, u"checksum"), u"sha-1=1f0a797b72ab78079c3dc95771e0c30c4dbd610e");
  std::ifstream printed(dir / "stdout.txt");
  const std::string out{std::istreambuf_iterator<char>(printed), {}};
  // The newlines on both sides require the GID to stand on a line of its own.
  EXPECT_NE(out.find("\naria2 GID: " + ToUtf8(gid) + "\n"), std::string::npos) << out;

  // The same query with a wrong secret must fail through the exit code as well as the message, so
  // that scripts can notice it.
  EXPECT_EQ(run("wrong", errors), 1);
  EXPECT_NE(errors.find("authorization failed, check the RPC secret"), std::string::npos) << errors;
  std::filesystem::remove_all(dir);
}

// Only http, https and ftp reach aria2: a magnet link would start a BitTorrent download.
TEST_F(Aria2AgentTest, OtherSchemesAreRefusedAndNothingIsQueued) {
  // The last two are near misses of an allowed URL: one lacks the second slash, the other starts
  // with a space.
  const std::u16string refused[] = {
      u"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=refused",
      u"file:///etc/passwd",
      u"sftp://127.0.0.1:9/refused",
      u"http:/127.0.0.1:9/refused-one-slash",
      u" http://127.0.0.1:9/refused-leading-space",
  };
  for (const std::u16string& url : refused) {
    Aria2Agent agent(s_daemon->Endpoint());
    // An acceptable URL goes in beside the refused one to show that the batch is refused as a
    // whole instead of being sent in part.
    agent.Queue({u"http://127.0.0.1:9/refused-beside", u"", u"", u"", u""});
    agent.Queue({url, u"", u"", u"", u""});
    Aria2Reply reply = agent.Commit();
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.message, kHandOffRefused);
    // A refused commit empties the queue too, so the bad URL cannot block later hand-offs.
    EXPECT_EQ(agent.QueuedCount(), 0u);

    AutoValue pURL = url, one = std::int16_t{1};
    try {
      // The late-bound path refuses earlier: AddTask itself raises the error, whereas the native
      // Queue accepts the URL and Commit refuses it.
      CallByRef(agent, u"AddTask", pURL);
      ADD_FAILURE() << "AddTask took a refused URL";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.Number(), err::InvalidProcedureCall);
    }
    EXPECT_EQ(agent.QueuedCount(), 0u);
    // An exception escaping from this call would fail the test.
    CallByRef(agent, u"CommitTasks2", one);  // an empty queue: nothing to send
  }

  Aria2Agent agent(s_daemon->Endpoint());
  for (const char16_t* url :
       {u"HTTP://127.0.0.1:9/allowed-a", u"https://127.0.0.1:9/allowed-b", u"ftp://127.0.0.1:9/allowed-c"})
    agent.Queue({url, u"", u"", u"", u""});
  Aria2Reply reply = agent.Commit();
  EXPECT_TRUE(reply.ok) << reply.message;

  std::set<std::u16string> seen;
  for (const auto& [gid, uri] : Known()) {
    // This also covers the refused-beside URLs, which would show up here had any batch been sent
    // in part.
    EXPECT_EQ(uri.find(u"refused"), std::u16string::npos) << "a refused hand-off reached aria2";
    EXPECT_FALSE(uri.starts_with(u"magnet:"));
    // Only the text from "allowed-" onwards is compared, so the spelling of the scheme, such as
    // HTTP, does not matter.
    if (auto at = uri.find(u"allowed-"); at != std::u16string::npos) seen.insert(uri.substr(at));
  }
  EXPECT_EQ(seen, (std::set<std::u16string>{u"allowed-a", u"allowed-b", u"allowed-c"}));
}

// The window waits for the hand-off: a hung endpoint must not hold it for long.
TEST(Aria2EndpointTest, AHungEndpointEndsAtTheTimeOut) {
  testing::MisbehavingEndpoint hung(false);
  // Port 0 means the listener could not be set up, and the checks below would then prove nothing.
  ASSERT_NE(hung.Port(), 0);
  Aria2Reply reply = Aria2Call(hung.Endpoint(), "aria2.getVersion", "", 300);
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.message, "aria2 at " + hung.Endpoint().url + " did not answer within 300 ms");

  // The agent's own calls use the default bound.
  auto committed = std::async(std::launch::async, [&] {
    Aria2Agent agent(hung.Endpoint());
    agent.Queue({u"http://127.0.0.1:9/x", u"", u"", u"", u""});
    return agent.Commit();
  });
  // The commit runs on another thread so that this wait can be limited. Should it fail, the
  // future's destructor still blocks until the commit returns.
  ASSERT_EQ(committed.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  reply = committed.get();
  EXPECT_EQ(reply.message, "aria2 at " + hung.Endpoint().url + " did not answer within " +
                               std::to_string(kAria2TimeoutMs) + " ms");
}

// Closing a window cancels its exchanges: the one waiting on a silent endpoint ends at
// once, well before its time-out, and a later one does not connect.
TEST(Aria2EndpointTest, ACancelEndsTheExchangeUnderWayAndRefusesLaterOnes) {
  testing::MisbehavingEndpoint hung(false);
  ASSERT_NE(hung.Port(), 0);
  Aria2Endpoint endpoint = hung.Endpoint();
  // The cancel object is shared by pointer, so the call under way and this test act on the same
  // one.
  endpoint.cancel = std::make_shared<Aria2Cancel>();
  auto call =
      std::async(std::launch::async, [&] { return Aria2Call(endpoint, "aria2.getVersion", "", 60000); });
  // Waiting for the connection makes sure that Cancel meets an exchange in progress, not one that
  // has yet to start.
  ASSERT_TRUE(hung.Connected(10000));
  auto start = std::chrono::steady_clock::now();
  endpoint.cancel->Cancel();
  ASSERT_EQ(call.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  // The listener never answers and the call's own limit is 60 seconds, so an end within 900 ms can
  // only come from the cancel.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
  EXPECT_EQ(call.get().message, kAria2Cancelled);

  testing::MisbehavingEndpoint other(false);
  // Only the address changes; the endpoint keeps its cancelled object, and the new listener can
  // show whether anyone connects.
  endpoint.url = other.Endpoint().url;
  EXPECT_EQ(Aria2Call(endpoint, "aria2.getVersion", "", 60000).message, kAria2Cancelled);
  // No waiting is needed: the call has returned, so a connection it had made would already be
  // pending.
  EXPECT_FALSE(other.Connected(0));
}

TEST(Aria2EndpointTest, AnEndlessReplyIsCutAtTheBound) {
  testing::MisbehavingEndpoint endless(true);
  ASSERT_NE(endless.Port(), 0);
  // The 30 second limit is generous so that the size bound of 1048576 bytes, 1 MiB, ends the call
  // first. The listener would send up to 64 MiB and stops once the client has closed the
  // connection.
  Aria2Reply reply = Aria2Call(endless.Endpoint(), "aria2.getVersion", "", 30000);
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.message,
            "the reply of aria2 at " + endless.Endpoint().url + " is larger than 1048576 bytes");
}

TEST(Aria2EndpointTest, WithoutAnEndpointTheAgentCannotBeCreated) {
  AutomationRegistry registry;
  // Registering without an endpoint succeeds; the error is raised only when the object is created.
  RegisterAria2Agent(registry, std::nullopt);
  try {
    registry.CreateObject(u"ThunderAgent.Agent");
    ADD_FAILURE() << "created without an endpoint";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.Number(), kCannotCreateObject);
  }
}

TEST(Aria2EndpointTest, UnreachableAria2GivesAMessage) {
  // The port was free a moment ago and was closed again, so the connection is refused instead of
  // timing out.
  Aria2Endpoint endpoint{"http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/jsonrpc", "x"};
  Aria2Reply reply = Aria2Call(endpoint, "aria2.getVersion", "");
  EXPECT_FALSE(reply.ok);
  // Only the start of the message is checked, as the port differs from run to run.
  EXPECT_NE(reply.message.find("cannot reach aria2 at http://127.0.0.1:"), std::string::npos)
      << reply.message;
}

}  // namespace
}  // namespace vessa
