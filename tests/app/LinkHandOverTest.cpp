// The window's end of the hand-over socket, read on the thread that runs the window:
// connections that stall or crowd it end at their deadline, and hand-overs go on.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "app/LinkHandOver.h"
#include "platform/ipc/LocalSocket.h"
#include "tests/forms/FormsTestApp.h"

namespace vessa {
namespace {

// A connection that sends part of a header and then nothing.
int Stall(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
    (void)!::send(fd, "\0\0", 2, MSG_NOSIGNAL);
  return fd;
}

bool Dropped(int fd) {
  pollfd p{fd, POLLIN, 0};
  char c;
  return ::poll(&p, 1, 0) > 0 && ::read(fd, &c, 1) <= 0;
}

TEST(LinkServer, StalledConnectionsEndAtTheirDeadlineAndALaterHandOverIsTaken) {
  testing::TestApp();
  const std::string path = ::testing::TempDir() + "vessa-link-server-" + std::to_string(::getpid());
  std::filesystem::remove(path);
  std::vector<std::u16string> taken;
  {
    LinkServer server([&](std::u16string text) { taken.push_back(std::move(text)); }, nullptr, 300);
    ASSERT_TRUE(server.Listen(path));
    // More than the server reads at a time: the rest wait in the backlog for a free place.
    std::vector<int> stalled;
    for (int i = 0; i < LinkServer::kMaxConnections + 4; ++i) stalled.push_back(Stall(path));
    auto handOver =
        std::async(std::launch::async, [&] { return ipc::ExchangeLocal(path, "vessademo1", 10000); });
    EXPECT_TRUE(testing::SpinUntil(
        [&] { return handOver.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 15000));
    EXPECT_EQ(handOver.get(), 'k');
    EXPECT_EQ(taken, std::vector<std::u16string>{u"vessademo1"});
    EXPECT_TRUE(testing::SpinUntil([&] { return Dropped(stalled.front()); }))
        << "a stalled connection was kept past its deadline";
    for (int fd : stalled) ::close(fd);
  }
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path))) << "the socket stays behind";
}

}  // namespace
}  // namespace vessa
