// A private aria2c for Vessa's own downloads: started on first use with JSON-RPC on
// loopback, a free port and a random secret kept in a 0600 file (never on a command line
// or in the environment), restarted when it dies, stopped with the owner. Core, no Qt.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "adapters/aria2/Aria2Agent.h"

namespace vessa {

struct ManagedAria2Options {
  std::string Program = "aria2c";  ///< looked up on PATH unless it holds a '/'
  std::string DownloadDir;         ///< aria2's --dir; created (0700) when missing
  /// aria2's session file (--save-session), read back at every start (--input-file) so
  /// unfinished downloads go on; empty for none.
  std::string SessionFile;
  /// Where the conf file holding the secret goes: a folder only the user may enter.
  std::string ConfDir;
  /// More "name=value" lines for the conf file (a rate limit, a retry count…).
  std::vector<std::string> ExtraOptions;
};

/// The words of the message when aria2c is not on PATH.
inline constexpr std::string_view kInstallAria2 = "install aria2 to download";

/// $XDG_RUNTIME_DIR when it is an absolute path to a folder of ours that only we may
/// enter, else fallback (created with mode 0700; refused when it is someone else's or
/// open to others). Empty with error set when neither will do.
std::string PrivateFolder(const std::string& fallback, std::string& error);

class ManagedAria2 {
 public:
  explicit ManagedAria2(ManagedAria2Options options);
  /// Stops aria2 (Stop with its default deadline).
  ~ManagedAria2();
  ManagedAria2(const ManagedAria2&) = delete;
  ManagedAria2& operator=(const ManagedAria2&) = delete;

  /// The endpoint of a running aria2: starts one when none runs yet or the last one has
  /// died (the session brings back its downloads). nullopt with error set when aria2
  /// cannot be started (kInstallAria2 when aria2c is not on PATH, kAria2Cancelled when
  /// cancel ended the wait for a new aria2's first answer). Thread-safe.
  std::optional<Aria2Endpoint> Endpoint(std::string& error,
                                        const std::shared_ptr<Aria2Cancel>& cancel = nullptr);
  /// Asks aria2 to write its session file now, so downloads just added survive a crash.
  void SaveSession();
  /// Ends aria2: SIGTERM (it writes its session and control files), then SIGKILL when it
  /// has not ended within deadline. Removes the conf file.
  void Stop(std::chrono::milliseconds deadline = std::chrono::milliseconds(6000));
  /// Stop without waiting for aria2 to end (EndChildLater): for a program on its way out,
  /// whose window must not hang while aria2 writes its session.
  void StopWithoutWaiting(std::chrono::milliseconds deadline = std::chrono::milliseconds(6000));

  /// The running aria2's process id, or 0.
  long Pid() const;
  /// The conf file of the running aria2, or empty.
  std::string ConfPath() const;
  /// How many times aria2 was started (without waiting for a start under way).
  int Starts() const;

 private:
  bool StartLocked(std::string& error, const std::shared_ptr<Aria2Cancel>& cancel);
  bool RunningLocked();
  void StopLocked(std::chrono::milliseconds deadline, bool wait);

  ManagedAria2Options m_options;
  mutable std::mutex m_mutex;
  long m_pid = 0;
  int m_port = 0;  ///< tried first on a restart, so the endpoint stays where it was
  std::atomic<int> m_starts = 0;
  std::string m_conf;
  Aria2Endpoint m_endpoint;
};

/// Where hand-offs go: a configured endpoint as it stands, or a managed aria2 started on
/// first use. Shared by the windows and the CLI; thread-safe.
class Aria2Engine {
 public:
  explicit Aria2Engine(Aria2Endpoint configured);
  explicit Aria2Engine(ManagedAria2Options managed);

  /// The endpoint to talk to now (a managed aria2 is started or restarted first);
  /// nullopt with error set when there is none (ManagedAria2::Endpoint).
  std::optional<Aria2Endpoint> Endpoint(std::string& error,
                                        const std::shared_ptr<Aria2Cancel>& cancel = nullptr);
  /// After tasks were added: a managed aria2 writes its session now.
  void Added();
  /// Ends a managed aria2; a configured one is left alone.
  void Stop();
  /// Stop, without waiting for aria2 to end (ManagedAria2::StopWithoutWaiting).
  void StopWithoutWaiting();
  /// The managed aria2, or nullptr for a configured endpoint.
  ManagedAria2* Managed() { return m_managed.get(); }

 private:
  std::optional<Aria2Endpoint> m_configured;
  std::unique_ptr<ManagedAria2> m_managed;
};

}  // namespace vessa
