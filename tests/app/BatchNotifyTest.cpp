// The desktop notification at the end of a batch's downloads, on a private session bus
// with a notification server of the test's own, and on a bus that never answers: real
// aria2c, the stand-in's demo files, and the window never waiting for the bus.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QProcess>
#include <QTableView>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "app/BatchDownloads.h"
#include "app/BatchWindow.h"
#include "tests/adapters/aria2/Aria2Daemon.h"
#include "tests/forms/FormsTestApp.h"
#include "tests/support/StandIn.h"
#include "text/Utf.h"

namespace vessa {
namespace {

using vessa::testing::SpinUntil;

namespace fs = std::filesystem;

const QString kService = "org.freedesktop.Notifications";
// Well above the moment a send takes on a loaded machine, far below a wait for the bus.
constexpr qint64 kMaxSendMs = 100;

// libdbus reads the session bus's address once per process: a case that needs a bus of
// its own runs alone, as ctest runs each case.
bool UseSessionBus(const QString& address) {
  static QString chosen;
  if (!chosen.isEmpty() && chosen != address) return false;
  chosen = address;
  qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
  return true;
}

// A bus of the test's own: no service files, so nothing is started for a name nobody owns.
class PrivateBus {
 public:
  bool Start(const fs::path& dir) {
    const fs::path config = dir / "bus.conf";
    std::FILE* f = std::fopen(config.c_str(), "w");
    if (!f) return false;
    std::fprintf(f,
                 "<busconfig><type>session</type><listen>unix:dir=%s</listen><auth>EXTERNAL</auth>"
                 "<policy context=\"default\"><allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
                 "<allow own=\"*\"/></policy>"
                 "</busconfig>\n",
                 dir.c_str());
    std::fclose(f);
    m_daemon.start("dbus-daemon", {"--config-file=" + QString::fromStdString(config.string()),
                                   "--print-address", "--nofork"});
    if (!m_daemon.waitForStarted(10000)) return false;
    QDeadlineTimer deadline(10000);
    while (!m_daemon.canReadLine() && !deadline.hasExpired()) m_daemon.waitForReadyRead(100);
    Address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    return !Address.isEmpty();
  }
  ~PrivateBus() {
    if (m_daemon.state() == QProcess::NotRunning) return;
    m_daemon.kill();
    m_daemon.waitForFinished(10000);
  }
  QString Address;

 private:
  QProcess m_daemon;
};

// The server's side of Notify: records the summary and body, answers with an id.
class FakeNotifications : public QDBusVirtualObject {
 public:
  struct Shown {
    std::string Summary, Body;
  };
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() != kService || message.member() != "Notify") return false;
    const QList<QVariant> args = message.arguments();
    if (args.size() != 8) return false;
    {
      std::lock_guard lock(m_mutex);
      m_shown.push_back({args[3].toString().toStdString(), args[4].toString().toStdString()});
    }
    connection.send(message.createReply(QVariant::fromValue(1u)));
    return true;
  }
  QString introspect(const QString&) const override { return {}; }
  std::vector<Shown> Seen() const {
    std::lock_guard lock(m_mutex);
    return m_shown;
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<Shown> m_shown;
};

// Runs f; a hung f would hold the test up to its time-out, so the run ends with the reason
// once f has taken seconds.
void HeldNoLongerThan(int seconds, const std::function<void()>& f) {
  std::mutex mutex;
  std::condition_variable returned;
  bool done = false;
  std::thread watch([&] {
    std::unique_lock lock(mutex);
    if (returned.wait_for(lock, std::chrono::seconds(seconds), [&] { return done; })) return;
    std::fprintf(stderr, "a send of the notification held the GUI thread for %d s\n", seconds);
    std::_Exit(1);
  });
  f();
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  returned.notify_one();
  watch.join();
}

class BatchNotifyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vessa::testing::TestApp();
    m_dir = fs::temp_directory_path() / ("vessa-notify-" + std::to_string(::getpid()));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    ASSERT_TRUE(m_service.Start());
    ASSERT_TRUE(m_aria2.Start()) << "aria2c could not be started";
    m_settings.ApiHost = ToUtf16(m_service.HostPort());
    std::string error;
    ASSERT_TRUE(ParseEndpointUrl(m_aria2.Endpoint().url, m_settings.DownloadManager, error)) << error;
    m_settings.DownloadManager.Secret = m_aria2.Endpoint().secret;
  }
  void TearDown() override { fs::remove_all(m_dir); }

  // A window with three demo rows resolved, whose sends of a notification are timed.
  std::unique_ptr<BatchWindow> Open() {
    auto w = std::make_unique<BatchWindow>(m_settings);
    w->Notify = [this, send = w->Notify](const QString& text) {
      QElapsedTimer timer;
      timer.start();
      HeldNoLongerThan(10, [&] { send(text); });
      m_sendMs.push_back(timer.elapsed());
    };
    w->show();
    w->AddInputs({u"http://share1.example.com/file/vessademo1", u"http://share2.example.com/file/vessademo2",
                  u"vessademo1"});
    EXPECT_TRUE(SpinUntil([&] { return w->Rows().Done() == 3; }, 20000));
    return w;
  }
  // Hands the rows off and waits until the window has told their end.
  void Download(BatchWindow& w, std::initializer_list<int> rows) {
    const std::size_t told = m_sendMs.size();
    w.Table->clearSelection();
    for (int row : rows)
      w.Table->selectionModel()->select(w.Table->model()->index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    w.HandOff();
    ASSERT_TRUE(SpinUntil([&] { return m_sendMs.size() == told + 1; }, 30000))
        << ToUtf8(w.Rows()[*rows.begin()].Download);
    EXPECT_LE(m_sendMs.back(), kMaxSendMs);
  }

  fs::path m_dir;
  standin::Service m_service;
  testing::Aria2Daemon m_aria2;
  Settings m_settings;
  std::vector<qint64> m_sendMs;  ///< how long each send held the GUI thread
};

// The window connects only to tell; a bus without a server answers nobody waits for; with
// the server, each batch is told once with the counts over all rows.
TEST_F(BatchNotifyTest, TheEndOfEachBatchIsToldOnceWhereAServerIs) {
  PrivateBus bus;
  ASSERT_TRUE(bus.Start(m_dir)) << "dbus-daemon could not be started";
  if (!UseSessionBus(bus.Address)) GTEST_SKIP() << "another bus was taken in this process";
  QDBusConnection server = QDBusConnection::connectToBus(bus.Address, "vessa-test-notifications");
  ASSERT_TRUE(server.isConnected()) << server.lastError().message().toStdString();
  auto clients = [&] {
    int n = 0;
    for (const QString& name : server.interface()->registeredServiceNames().value())
      n += name.startsWith(':');
    return n;
  };

  auto w = Open();
  EXPECT_EQ(clients(), 1) << "the window connected to the bus before it had anything to tell";

  FakeNotifications notifications;
  ASSERT_TRUE(server.registerVirtualObject("/org/freedesktop/Notifications", &notifications));
  Download(*w, {0, 1});  // no server yet
  EXPECT_TRUE(SpinUntil([&] { return clients() == 2; }, 10000));

  ASSERT_TRUE(server.registerService(kService));
  m_service.Stop();  // the third download fails
  Download(*w, {2});
  const std::string second = "下载结束：2 个完成，1 个失败";
  auto toldOfSecond = [&] {
    int n = 0;
    for (const FakeNotifications::Shown& shown : notifications.Seen()) n += shown.Body == second;
    return n;
  };
  ASSERT_TRUE(SpinUntil([&] { return toldOfSecond() > 0; }, 10000));
  // The first batch's call leaves on the window's own thread: on a loaded machine it may
  // reach the bus only once the server is there, and is then shown too, once.
  const std::vector<FakeNotifications::Shown> seen = notifications.Seen();
  ASSERT_LE(seen.size(), 2u);
  EXPECT_EQ(toldOfSecond(), 1);
  for (const FakeNotifications::Shown& shown : seen) {
    EXPECT_EQ(shown.Summary, "Vessa");
    EXPECT_TRUE(shown.Body == second || shown.Body == "下载结束：2 个完成，0 个失败") << shown.Body;
  }
  EXPECT_EQ(KindOf(w->Rows()[2]), FetchKind::Failed) << ToUtf8(w->Rows()[2].Download);
  EXPECT_EQ(m_sendMs.size(), 2u);

  w.reset();
  server.unregisterService(kService);
  QDBusConnection::disconnectFromBus("vessa-test-notifications");
}

// A bus that takes the connection and never answers holds a send of the window no more
// than one to a bus that is there; once it goes away, the window goes on as without one.
TEST_F(BatchNotifyTest, ABusThatNeverAnswersNeverHoldsTheWindow) {
  const fs::path path = m_dir / "silent-bus";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(path.string().size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 8), 0);  // connections wait in the backlog, never accepted
  if (!UseSessionBus("unix:path=" + QString::fromStdString(path.string()))) {
    ::close(listener);
    GTEST_SKIP() << "another bus was taken in this process";
  }

  auto w = Open();
  Download(*w, {0});
  ::close(listener);  // the waiting connection is refused
  Download(*w, {1});
}

}  // namespace
}  // namespace vessa
