// Unix-domain sockets over POSIX calls.
#include "platform/ipc/LocalSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vessa::ipc {

namespace {

using Clock = std::chrono::steady_clock;

// Size of the big-endian length that goes before each message. ExchangeLocal writes it and
// MessageReader reads it, so both must change together.
constexpr std::size_t kHeaderBytes = 4;

// What is at a socket path, seen without following a link.
enum class Entry { Missing, OurSocket, Foreign, Unknown };

// Uses lstat, so a symbolic link is judged as itself and comes out Foreign, even when it leads to
// a socket of this user. seen is filled for Foreign as well as OurSocket, but left untouched when
// lstat fails; errno then still holds the reason.
Entry Inspect(const std::string& path, struct stat* seen = nullptr) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? Entry::Missing : Entry::Unknown;
  if (seen) *seen = st;
  return S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid() ? Entry::OurSocket : Entry::Foreign;
}

// The length must stay below the size of sun_path, so that the zeroed struct leaves a terminating
// NUL after the copied bytes: with Linux's 108 bytes the longest path is 107.
bool AddressOf(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

UniqueFd NewSocket() {
  return UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
}

// Returns the error number instead of -1, because callers choose by it: EAGAIN is a full backlog,
// ECONNREFUSED a socket file without a listener.
int Connect(int fd, const sockaddr_un& address) {
  int rc;
  do rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  while (rc != 0 && errno == EINTR);
  return rc == 0 ? 0 : errno;
}

// Asks the kernel who is at the other end, so nothing the peer sends has a part in it. A failed
// query counts as another user.
bool PeerIsThisUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

std::string Failure(const std::string& path, const char* what, int error = 0) {
  std::string text = path + ": " + what;
  if (error != 0) text += std::string(": ") + std::strerror(error);
  return text;
}

// Waits until fd is ready for events or the deadline passes.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    // Recomputed each round, so a poll cut short by a signal does not extend the wait. Rounding up
    // turns 0.3 ms left into 1, where truncation would give 0 and end the wait early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    const int rc = ::poll(&p, 1, static_cast<int>(left));
    if (rc > 0) return true;
    if (rc < 0 && errno != EINTR) return false;
  }
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // Without this test, assigning an object to itself would close the descriptor it is to keep.
  if (this != &other) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = std::exchange(other.m_fd, -1);
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (m_fd >= 0) ::close(m_fd);
}

std::string UserSocketPath(std::string_view name) {
  struct stat st {};
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // The runtime folder belongs to one user, so the bare name is enough there. The temporary folder
  // may be shared, so the user id is added below: name "a" for user 1000 with TMPDIR "/var/tmp/"
  // gives "/var/tmp/a-1000".
  if (runtime && *runtime && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode))
    return std::string(runtime) + "/" + std::string(name);
  const char* temp = std::getenv("TMPDIR");
  std::string folder = temp && *temp ? temp : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder + "/" + std::string(name) + "-" + std::to_string(::getuid());
}

// Binds first and looks only when the path is taken, since bind itself fails on an existing entry
// and never replaces it. The outcome is a valid Fd, InUseByPeer, or a text in Error.
Listener ListenLocal(const std::string& path, int backlog) {
  Listener result;
  sockaddr_un address;
  if (!AddressOf(path, address)) {
    result.Error = Failure(path, "is too long for a local socket");
    return result;
  }
  // Twice at most: once more after a socket left behind is removed.
  for (int attempt = 0; attempt < 2; ++attempt) {
    UniqueFd fd = NewSocket();
    if (!fd.Valid()) {
      result.Error = Failure(path, "cannot make a socket", errno);
      return result;
    }
    if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      // The mode is set before listen: until then connections are refused, so nobody gets in under
      // the wider mode bind may have given the file. st also supplies the identity that
      // RemoveLocal compares later.
      struct stat st {};
      // In a sticky or private folder nobody else can swap the entry bound just now.
      if (Inspect(path, &st) != Entry::OurSocket || ::chmod(path.c_str(), 0600) != 0 ||
          ::listen(fd.Get(), backlog) != 0) {
        result.Error = Failure(path, "cannot listen", errno);
        return result;
      }
      result.Fd = std::move(fd);
      result.Device = st.st_dev;
      result.Inode = st.st_ino;
      return result;
    }
    if (errno != EADDRINUSE) {
      result.Error = Failure(path, "cannot listen", errno);
      return result;
    }
    switch (Inspect(path)) {
      case Entry::Missing: continue;  // gone in between
      case Entry::Foreign:
        result.Error = Failure(path, "is not a socket of this user's; left alone");
        return result;
      case Entry::Unknown: result.Error = Failure(path, "cannot be examined", errno); return result;
      case Entry::OurSocket: break;
    }
    // A trial connection tells a live listener from a file left behind. EAGAIN also means live, as
    // only a listening socket has a backlog to fill; only ECONNREFUSED lets the file be unlinked
    // and the loop bind again.
    UniqueFd probe = NewSocket();
    const int error = Connect(probe.Get(), address);
    if (error == 0 || error == EAGAIN) {
      result.InUseByPeer = true;
      return result;
    }
    if (error != ECONNREFUSED || ::unlink(path.c_str()) != 0) {
      result.Error = Failure(path, "is in use and cannot be taken over", error);
      return result;
    }
  }
  result.Error = Failure(path, "keeps changing; not listening");
  return result;
}

// Call this while listener still holds its descriptor; with an invalid Fd nothing is removed.
// Device and inode are compared because another program may since have put its own socket at the
// same path.
void RemoveLocal(const std::string& path, const Listener& listener) {
  struct stat st {};
  if (listener.Fd.Valid() && Inspect(path, &st) == Entry::OurSocket && st.st_dev == listener.Device &&
      st.st_ino == listener.Inode)
    ::unlink(path.c_str());
}

std::pair<Accepted, UniqueFd> AcceptLocal(int listenFd) {
  for (;;) {
    UniqueFd fd(::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (fd.Valid()) {
      // Returning here destroys fd, which closes the connection before a byte is read.
      if (!PeerIsThisUser(fd.Get())) return {Accepted::Refused, UniqueFd()};
      return {Accepted::Taken, std::move(fd)};
    }
    if (errno == EINTR) continue;
    // The peer gave up while queued. This is reported as Refused, not None, so a caller that
    // accepts until None goes on to the connections behind it.
    if (errno == ECONNABORTED) return {Accepted::Refused, UniqueFd()};
    return {Accepted::None, UniqueFd()};
  }
}

// Keeps partial input in m_buffer between calls, so call it again while it returns More. Done and
// Refused are final: the loop is not entered again and fd is not read.
MessageReader::State MessageReader::ReadFrom(int fd) {
  char chunk[16 * 1024];
  while (m_state == State::More) {
    // Up to one byte past what may come, so that too much is seen as too much.
    std::size_t whole = kHeaderBytes + m_max;
    if (m_buffer.size() >= kHeaderBytes) {
      const auto* b = reinterpret_cast<const unsigned char*>(m_buffer.data());
      const std::uint32_t length = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) |
                                   (std::uint32_t{b[2]} << 8) | std::uint32_t{b[3]};
      // Checked as soon as the header is in, before any more of an oversized body is read.
      if (length > m_max) return m_state = State::Refused;
      whole = kHeaderBytes + length;
      if (m_buffer.size() > whole) return m_state = State::Refused;
    }
    // For a length of 5, whole is 9; with the 4 header bytes buffered this asks for up to 6. Five
    // bytes complete the message, a sixth makes the next round refuse it.
    const ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, whole + 1 - m_buffer.size()));
    if (n > 0) {
      m_buffer.append(chunk, static_cast<std::size_t>(n));
      continue;
    }
    // A full message ends at end of stream or when nothing more is waiting, so the sender need not
    // close its side. An end of stream before that is Refused, while an empty queue just means
    // More.
    const bool complete = m_buffer.size() >= kHeaderBytes && m_buffer.size() == whole;
    if (n == 0) return m_state = complete ? State::Done : State::Refused;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return m_state = complete ? State::Done : State::More;
    return m_state = State::Refused;
  }
  return m_state;
}

std::string_view MessageReader::Text() const {
  if (m_state != State::Done) return {};
  return std::string_view(m_buffer).substr(kHeaderBytes);
}

bool SendByte(int fd, char byte) {
  // MSG_NOSIGNAL makes a vanished peer an error here instead of a SIGPIPE that would end the
  // process.
  return ::send(fd, &byte, 1, MSG_NOSIGNAL) == 1;
}

std::optional<char> ExchangeLocal(const std::string& path, std::string_view message, int timeoutMs) {
  // One deadline covers connecting, sending and waiting for the answer, so time spent in one step
  // is taken from the next.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  sockaddr_un address;
  if (message.size() > UINT32_MAX || !AddressOf(path, address) || Inspect(path) != Entry::OurSocket)
    return std::nullopt;
  UniqueFd fd = NewSocket();
  if (!fd.Valid()) return std::nullopt;
  // A full backlog refuses at once; the window empties it as it runs.
  for (int error; (error = Connect(fd.Get(), address)) != 0;) {
    if (error != EAGAIN || Clock::now() >= deadline) return std::nullopt;
    ::poll(nullptr, 0, 10);
  }
  // connect() follows a link planted after the look above; the peer's credentials do not lie.
  if (!PeerIsThisUser(fd.Get())) return std::nullopt;

  const auto size = static_cast<std::uint32_t>(message.size());
  // The highest byte goes first, as MessageReader expects: a size of 300 becomes 0, 0, 1, 44.
  std::string frame = {static_cast<char>(size >> 24), static_cast<char>(size >> 16),
                       static_cast<char>(size >> 8), static_cast<char>(size)};
  frame.append(message);
  for (std::size_t sent = 0; sent < frame.size();) {
    // A send may take only part of the frame, so sent marks where the next one starts.
    const ssize_t n = ::send(fd.Get(), frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
    if (n > 0)
      sent += static_cast<std::size_t>(n);
    else if (n < 0 && errno == EINTR)
      continue;
    else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd.Get(), POLLOUT, deadline))
      continue;
    else
      return std::nullopt;
  }
  for (;;) {
    char answer = 0;
    const ssize_t n = ::read(fd.Get(), &answer, 1);
    if (n == 1) return answer;
    // The peer closed without answering, as AcceptLocal does with a connection of another user.
    if (n == 0) return std::nullopt;
    if (errno == EINTR) continue;
    if ((errno != EAGAIN && errno != EWOULDBLOCK) || !WaitFor(fd.Get(), POLLIN, deadline))
      return std::nullopt;
  }
}

}  // namespace vessa::ipc
