// Links given to `vessa LINK…`: read in the window (one link) or the batch window
// (several), and handed over a local socket of the user's own to a vessa already running
// instead of opening a second window.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ipc/LocalSocket.h"

namespace vessa {

class BatchLauncher;
class frmVessa;

/// The socket the running window listens on: $XDG_RUNTIME_DIR/vessa-links, else
/// vessa-links-<uid> in the temporary folder.
std::string LinkSocketName();

/// The longest text handed over, in bytes of UTF-8; a longer one is refused.
inline constexpr std::size_t kMaxHandOverBytes = 64 * 1024;
/// How long a connection may take to hand its text over before it is dropped.
inline constexpr int kHandOverTimeoutMs = 5000;

/// Hands the text to a running window; true once that window has taken it. False when
/// none listens, the text is too long, or no answer came within timeoutMs.
bool HandToRunningInstance(std::u16string_view text, int timeoutMs = 3000);

/// Reads the share links and pick codes of the text: one is read in the window, when it
/// is not busy; several, or one while the window is busy, become rows of the batch
/// window. The window is raised. Text without any link changes nothing.
void OpenLinks(frmVessa& window, BatchLauncher& batch, std::u16string_view text);

/// The running window's end of the socket. Each connection sends a 4-byte big-endian
/// length and that many bytes of UTF-8 and gets one byte back once the text is taken.
/// Whatever a connection sends is outside input: a length past kMaxHandOverBytes, a
/// connection that takes longer than timeoutMs, or bytes after the text end it, and the
/// text is only ever searched for links. Connections are read as they come, on the
/// thread of the server, without blocking it; at most kMaxConnections at a time.
class LinkServer : public QObject {
 public:
  using TextFn = std::function<void(std::u16string)>;
  static constexpr int kMaxConnections = 8;
  explicit LinkServer(TextFn taken, QObject* parent = nullptr, int timeoutMs = kHandOverTimeoutMs);
  ~LinkServer() override;
  /// Listens on path; false when another window listens there already, or the path holds
  /// something else than a socket of this user's (then why is on standard error). A
  /// socket left behind by a window that ended is taken over.
  bool Listen(const std::string& path = LinkSocketName());

 private:
  class Connection;
  void Accept();
  void Finish(Connection* connection);

  std::string m_path;
  ipc::Listener m_listener;
  std::unique_ptr<QSocketNotifier> m_accepting;
  int m_open = 0;
  int m_timeoutMs;
  TextFn m_taken;
};

}  // namespace vessa
