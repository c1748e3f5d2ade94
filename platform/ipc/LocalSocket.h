// Unix-domain stream sockets between programs of the same user: a listening socket at a
// path of the user's own, and messages framed as a 4-byte big-endian length and that
// many bytes, answered with one byte.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vessa::ipc {

/// A file descriptor, closed when it goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : m_fd(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int Get() const { return m_fd; }
  bool Valid() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
};

/// $XDG_RUNTIME_DIR/name when that folder exists, else name-<uid> in the temporary
/// folder ($TMPDIR, else /tmp).
std::string UserSocketPath(std::string_view name);

/// A listening socket, or why there is none.
struct Listener {
  UniqueFd Fd;               ///< non-blocking; invalid on failure
  bool InUseByPeer = false;  ///< a program of the user listens at the path already
  std::string Error;         ///< "PATH: what", when Fd is invalid and not InUseByPeer
  dev_t Device = 0;          ///< the socket file bound, so that only it is removed
  ino_t Inode = 0;
};

/// Listens at path (mode 0600, non-blocking). Whatever is at path is left alone unless
/// it is a socket owned by this user: a symbolic link, another file or another user's
/// socket is refused. Such a socket that nobody answers on is one left behind, and is
/// replaced.
Listener ListenLocal(const std::string& path, int backlog);

/// Removes the socket file at path when it is still the one listener bound.
void RemoveLocal(const std::string& path, const Listener& listener);

/// What AcceptLocal came to.
enum class Accepted {
  None,     ///< no connection waits
  Refused,  ///< one of another user, closed
  Taken,    ///< one of this user, in the result's Fd
};

/// Takes one waiting connection off listenFd, non-blocking; a peer of another user is
/// closed unread.
std::pair<Accepted, UniqueFd> AcceptLocal(int listenFd);

/// Reads one framed message from a non-blocking connection, however it arrives: at most
/// the header and maxBytes, so a peer that goes on sending costs no more than that.
class MessageReader {
 public:
  enum class State {
    More,     ///< the message is not whole yet
    Done,     ///< Text() holds it
    Refused,  ///< a length past the bound, bytes after the message, an end or an error
  };
  explicit MessageReader(std::size_t maxBytes) : m_max(maxBytes) {}

  /// Reads what fd has now.
  State ReadFrom(int fd);
  State Current() const { return m_state; }
  /// The message, once Done.
  std::string_view Text() const;

 private:
  State Check();

  std::size_t m_max;
  std::string m_buffer;
  State m_state = State::More;
};

/// Sends one byte on a connection; false when it could not go at once.
bool SendByte(int fd, char byte);

/// Connects to the socket at path, sends message framed and waits for the one-byte
/// answer, all within timeoutMs. None when nothing owned by this user listens there,
/// the peer is another user's, or no answer came in time.
std::optional<char> ExchangeLocal(const std::string& path, std::string_view message, int timeoutMs);

}  // namespace vessa::ipc
