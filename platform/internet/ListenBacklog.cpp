// WidenListenBacklog over Linux's /proc/self/fd and a second listen().
#include "platform/internet/ListenBacklog.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace vessa {

// Walks the process's open descriptors, keeps those that are sockets accepting connections, and
// calls listen again on each whose IPv4 or IPv6 port matches; on Linux that changes the backlog of
// a socket already listening. Descriptors that fail a query are skipped, and nothing happens if
// the directory cannot be opened.
void WidenListenBacklog(int port) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    int fd = std::atoi(entry.path().filename().c_str());
    int accepting = 0;
    socklen_t length = sizeof accepting;
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &length) != 0 || !accepting) continue;
    sockaddr_storage addr{};
    length = sizeof addr;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) continue;
    int bound = addr.ss_family == AF_INET    ? ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port)
                : addr.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port)
                                             : 0;
    if (bound == port) ::listen(fd, SOMAXCONN);
  }
}

}  // namespace vessa
