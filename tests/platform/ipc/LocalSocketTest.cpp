// Local sockets as the window and a second program use them, and as a hostile peer or
// another user's leftovers meet them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "platform/ipc/LocalSocket.h"

namespace vessa::ipc {
namespace {

namespace fs = std::filesystem;
using State = MessageReader::State;
using Clock = std::chrono::steady_clock;

constexpr uid_t kNobody = 65534;

std::string Framed(std::uint32_t length, const std::string& bytes) {
  return std::string{static_cast<char>(length >> 24), static_cast<char>(length >> 16),
                     static_cast<char>(length >> 8), static_cast<char>(length)} +
         bytes;
}

// A folder of this test's own; removed with what it holds.
struct Folder {
  Folder() : Path(fs::temp_directory_path() / ("vessa-ipc-" + std::to_string(::getpid()))) {
    fs::remove_all(Path);
    fs::create_directories(Path);
  }
  ~Folder() { fs::remove_all(Path); }
  std::string operator/(const std::string& name) const { return (Path / name).string(); }
  fs::path Path;
};

// Reads from fd until the reader is no longer waiting, for up to 10 s.
State ReadUntilSettled(MessageReader& reader, int fd) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (reader.ReadFrom(fd) == State::More && Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, 100);
  }
  return reader.Current();
}

// A socket bound at path and closed again, as a program that ended leaves it.
void LeaveSocketBehind(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
  ::close(fd);
}

TEST(LocalSocket, AMessageIsTakenWholeWithinItsBoundAndAnythingElseRefused) {
  constexpr std::size_t kMax = 64 * 1024;
  const std::string full(kMax, 'x');
  struct Case {
    const char* name;
    std::string sent;  // then the writing end closes
    State expected;
    std::string text;
  } cases[] = {
      {"empty", Framed(0, ""), State::Done, ""},
      {"a link", Framed(5, "hello"), State::Done, "hello"},
      {"as long as allowed", Framed(kMax, full), State::Done, full},
      {"a length past the bound", Framed(kMax + 1, full + "x"), State::Refused, ""},
      {"the largest length", Framed(0xffffffff, "x"), State::Refused, ""},
      {"a byte after the text", Framed(5, "hello!"), State::Refused, ""},
      {"a text cut short", Framed(10, "hello"), State::Refused, ""},
      {"a header cut short", std::string("\0\0", 2), State::Refused, ""},
      {"nothing", "", State::Refused, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
    ASSERT_EQ(::write(pair[1], c.sent.data(), c.sent.size()), static_cast<ssize_t>(c.sent.size()));
    ::close(pair[1]);
    MessageReader reader(kMax);
    EXPECT_EQ(ReadUntilSettled(reader, pair[0]), c.expected);
    EXPECT_EQ(reader.Text(), c.text);
    ::close(pair[0]);
  }
}

// Byte by byte with pauses, as a slow peer sends: waiting, not refused, until it is whole;
// and a peer that goes on sending is refused without being read to its end.
TEST(LocalSocket, APeerThatTricklesIsWaitedForAndOneThatFloodsIsCutOff) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
  const std::string message = Framed(3, "abc");
  MessageReader reader(16);
  for (std::size_t i = 0; i < message.size(); ++i) {
    EXPECT_EQ(reader.ReadFrom(pair[0]), State::More) << i;
    ASSERT_EQ(::write(pair[1], &message[i], 1), 1);
  }
  EXPECT_EQ(ReadUntilSettled(reader, pair[0]), State::Done);
  EXPECT_EQ(reader.Text(), "abc");
  ::close(pair[0]);
  ::close(pair[1]);

  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  std::thread flood([fd = pair[1]] {
    const std::string header = Framed(16, "");
    const std::string junk(4096, 'j');
    if (::send(fd, header.data(), header.size(), MSG_NOSIGNAL) < 0) return;
    while (::send(fd, junk.data(), junk.size(), MSG_NOSIGNAL) > 0) {
    }
  });
  ::fcntl(pair[0], F_SETFL, O_NONBLOCK);
  MessageReader flooded(16);
  EXPECT_EQ(ReadUntilSettled(flooded, pair[0]), State::Refused);
  ::shutdown(pair[0], SHUT_RDWR);
  flood.join();
  ::close(pair[0]);
  ::close(pair[1]);
}

// A listener at path whose connections serve() answers, on a thread; ends with the test.
class Server {
 public:
  Server(const std::string& path, std::function<void(int)> serve) {
    m_listener = ListenLocal(path, 4);
    if (!m_listener.Fd.Valid()) return;
    m_thread = std::thread([this, serve = std::move(serve)] {
      while (!m_stop) {
        pollfd p{m_listener.Fd.Get(), POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        auto [accepted, fd] = AcceptLocal(m_listener.Fd.Get());
        if (accepted == Accepted::Taken) serve(fd.Get());
      }
    });
  }
  ~Server() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
  }
  bool Listening() const { return m_listener.Fd.Valid(); }

 private:
  Listener m_listener;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

TEST(LocalSocket, TheAnswerComesBackAndASilentPeerEndsInTime) {
  const Folder folder;
  const std::string path = folder / "answers";
  std::string got;
  {
    Server server(path, [&](int fd) {
      MessageReader reader(1 << 20);
      if (ReadUntilSettled(reader, fd) != State::Done) return;
      got = reader.Text();
      SendByte(fd, 'k');
    });
    ASSERT_TRUE(server.Listening());
    const std::string big(200 * 1024, 'b');  // more than a socket buffer holds
    EXPECT_EQ(ExchangeLocal(path, big, 10000), 'k');
    EXPECT_EQ(got, big);
  }

  struct Case {
    const char* name;
    std::function<void(int)> serve;
  } silent[] = {
      {"reads the message and never answers",
       [](int fd) {
         MessageReader reader(16);
         ReadUntilSettled(reader, fd);
         pollfd p{fd, POLLIN, 0};
         ::poll(&p, 1, 3000);  // until the client gives up and closes
       }},
      {"never accepts", nullptr},
  };
  for (const Case& c : silent) {
    SCOPED_TRACE(c.name);
    const std::string at = folder / "silent";
    fs::remove(at);
    std::optional<Server> server;
    Listener idle;
    if (c.serve) {
      server.emplace(at, c.serve);
      ASSERT_TRUE(server->Listening());
    } else {
      idle = ListenLocal(at, 4);
      ASSERT_TRUE(idle.Fd.Valid()) << idle.Error;
    }
    const auto start = Clock::now();
    EXPECT_EQ(ExchangeLocal(at, "hello", 300), std::nullopt);
    const auto took = Clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(290));
    EXPECT_LT(took, std::chrono::seconds(3));
  }
}

// What a path holds before a program listens there: only its own socket, and one nobody
// answers on, is replaced; everything else is left as it is.
TEST(LocalSocket, OnlyASocketLeftBehindByThisUserIsTakenOver) {
  const Folder folder;
  const std::string elsewhere = folder / "elsewhere";
  Listener live = ListenLocal(elsewhere, 4);
  ASSERT_TRUE(live.Fd.Valid()) << live.Error;
  const bool root = ::geteuid() == 0;
  Listener occupant;
  struct Case {
    const char* name;
    std::function<void(const std::string&)> plant;
    bool listens, inUse;
    bool needsRoot = false;
  } cases[] = {
      {"nothing", [](const std::string&) {}, true, false},
      {"a socket left behind", LeaveSocketBehind, true, false},
      {"a live socket", [&](const std::string& p) { occupant = ListenLocal(p, 4); }, false, true},
      {"a link to a live socket", [&](const std::string& p) { fs::create_symlink(elsewhere, p); }, false,
       false},
      {"a link to nowhere", [&](const std::string& p) { fs::create_symlink(folder / "nowhere", p); }, false,
       false},
      {"a regular file", [](const std::string& p) { ::close(::creat(p.c_str(), 0600)); }, false, false},
      {"another user's socket left behind",
       [](const std::string& p) {
         LeaveSocketBehind(p);
         ASSERT_EQ(::lchown(p.c_str(), kNobody, kNobody), 0);
       },
       false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && !root) continue;
    const std::string path = folder / "links";
    fs::remove(path);
    c.plant(path);
    struct stat before {};
    ::lstat(path.c_str(), &before);
    Listener listener = ListenLocal(path, 4);
    EXPECT_EQ(listener.Fd.Valid(), c.listens) << listener.Error;
    EXPECT_EQ(listener.InUseByPeer, c.inUse);
    if (!c.listens) {
      struct stat after {};
      ASSERT_EQ(::lstat(path.c_str(), &after), 0) << "the planted entry was removed";
      EXPECT_EQ(after.st_ino, before.st_ino);
    }
    if (!c.listens && !c.inUse) {
      EXPECT_NE(listener.Error.find(path), std::string::npos) << listener.Error;
      // A program handing over refuses it too: nothing reaches the live socket.
      EXPECT_EQ(ExchangeLocal(path, "x", 300), std::nullopt);
      EXPECT_EQ(AcceptLocal(live.Fd.Get()).first, Accepted::None);
    }
    if (c.listens) {
      struct stat st {};
      ASSERT_EQ(::lstat(path.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u);
      RemoveLocal(path, listener);
      EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    }
  }
}

// Another user on the other end, whatever the file says: a client of theirs is closed
// unread, and a server of theirs gets no message.
TEST(LocalSocket, APeerOfAnotherUserIsRefusedAtEitherEnd) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const Folder folder;
  const std::string path = folder / "links";
  Listener listener = ListenLocal(path, 4);
  ASSERT_TRUE(listener.Fd.Valid()) << listener.Error;
  ::chmod(path.c_str(), 0666);  // as between bind and chmod
  ::chmod(folder.Path.c_str(), 0755);
  const pid_t client = ::fork();
  if (client == 0) {
    if (::setuid(kNobody) != 0) ::_exit(2);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ::_exit(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(client, &status, 0), client);
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the other user's client did not connect";
  EXPECT_EQ(AcceptLocal(listener.Fd.Get()).first, Accepted::Refused);
  listener = {};
  fs::remove(path);

  // A server that listens as another user at a file of ours, as after a swapped link.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t server = ::fork();
  if (server == 0) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::setuid(kNobody) != 0 ||
        ::listen(fd, 4) != 0)
      ::_exit(2);
    (void)!::write(ready[1], "r", 1);
    const int peer = ::accept(fd, nullptr, nullptr);
    char buffer[64];
    (void)!::read(peer, buffer, sizeof buffer);
    (void)!::write(peer, "k", 1);
    ::pause();
    ::_exit(0);
  }
  char r = 0;
  ASSERT_EQ(::read(ready[0], &r, 1), 1);
  EXPECT_EQ(ExchangeLocal(path, "x", 1000), std::nullopt);
  ::kill(server, SIGKILL);
  ::waitpid(server, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
}

}  // namespace
}  // namespace vessa::ipc
