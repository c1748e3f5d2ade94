// The managed aria2: its conf file, its start on a free loopback port, its restart and stop.
#include "adapters/aria2/ManagedAria2.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/os/Random.h"

extern char** environ;

namespace vessa {

namespace {

using Clock = std::chrono::steady_clock;

// A port nobody listens on just now: bound once and let go. Another process may take it
// before aria2 does; the start then fails and is tried again on another port.
int FreeLoopbackPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

bool PortFree(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return free;
}

// 128 bits from the system's generator as 32 hex digits; empty when it gives none (a
// secret of our own making would be guessable, so there is no fallback).
std::string RandomSecret() {
  unsigned char bytes[16];
  if (!FillSystemRandom(bytes, sizeof bytes)) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

// A conf file value must stay on its line.
bool OneLine(const std::string& text) {
  return text.find_first_of("\r\n") == std::string::npos;
}

bool MakeFolder(const std::string& path, std::string& error) {
  if (path.empty() || path[0] != '/') {
    error = "the folder '" + path + "' is not an absolute path";
    return false;
  }
  std::string sofar;
  for (std::size_t at = 1; at <= path.size(); ++at)
    if (at == path.size() || path[at] == '/') {
      sofar = path.substr(0, at);
      if (::mkdir(sofar.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot create the folder " + sofar + ": " + std::strerror(errno);
        return false;
      }
    }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = path + " is not a folder";
    return false;
  }
  return true;
}

bool WriteAllTo(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A new file of mode 0600 holding text; O_EXCL and O_NOFOLLOW, so nothing planted at the
// path is written through.
bool WritePrivateFile(const std::string& path, const std::string& text, std::string& error) {
  ::unlink(path.c_str());  // one of ours left by a process that died
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  const bool ok = ::fchmod(fd, 0600) == 0 && WriteAllTo(fd, text);
  if (::close(fd) != 0 || !ok) {
    error = "cannot write " + path;
    ::unlink(path.c_str());
    return false;
  }
  return true;
}

// Whether the process has ended (and is reaped); false while it runs.
bool Ended(pid_t pid) {
  int status = 0;
  const pid_t got = ::waitpid(pid, &status, WNOHANG);
  return got == pid || (got < 0 && errno == ECHILD);
}

bool WaitEnded(pid_t pid, std::chrono::milliseconds deadline) {
  const auto until = Clock::now() + deadline;
  while (!Ended(pid)) {
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace

std::string FindProgram(const std::string& name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0 ? name : std::string();
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const std::size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    if (!dir.empty() && dir.front() == '/') {  // never a folder relative to the working one
      std::string candidate = std::string(dir) + "/" + name;
      struct stat st {};
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    if (colon == std::string_view::npos) return {};
    rest.remove_prefix(colon + 1);
  }
}

std::string PrivateFolder(const std::string& fallback, std::string& error) {
  auto ours = [](const std::string& dir) {
    struct stat st {};
    return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
  };
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/' && ours(runtime))
    return runtime;
  if (!MakeFolder(fallback, error)) return {};
  if (!ours(fallback)) {
    error = fallback + " is not a folder that only this user may enter";
    return {};
  }
  return fallback;
}

ManagedAria2::ManagedAria2(ManagedAria2Options options) : m_options(std::move(options)) {}

ManagedAria2::~ManagedAria2() {
  Stop();
}

bool ManagedAria2::RunningLocked() {
  if (m_pid <= 0) return false;
  if (!Ended(m_pid)) return true;
  m_pid = -1;
  return false;
}

std::optional<Aria2Endpoint> ManagedAria2::Endpoint(std::string& error) {
  std::lock_guard lock(m_mutex);
  if (!RunningLocked() && !StartLocked(error)) return std::nullopt;
  return m_endpoint;
}

bool ManagedAria2::StartLocked(std::string& error) {
  const std::string program = FindProgram(m_options.Program);
  if (program.empty()) {
    error = std::string(kInstallAria2) + " (aria2c is not on PATH)";
    return false;
  }
  for (const std::string* value : {&m_options.DownloadDir, &m_options.SessionFile, &m_options.ConfDir})
    if (!OneLine(*value)) {
      error = "a folder name holds a line break";
      return false;
    }
  if (m_options.ConfDir.empty()) {
    error = "no folder only this user may enter for aria2's conf file";
    return false;
  }
  if (!MakeFolder(m_options.DownloadDir, error)) return false;
  if (!m_options.SessionFile.empty()) {
    const std::string folder = m_options.SessionFile.substr(0, m_options.SessionFile.find_last_of('/'));
    if (!folder.empty() && !MakeFolder(folder, error)) return false;
    // aria2 refuses to start on an --input-file that is not there.
    int fd = ::open(m_options.SessionFile.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      error = "cannot open the session file " + m_options.SessionFile + ": " + std::strerror(errno);
      return false;
    }
    ::close(fd);
  }
  const std::string secret = RandomSecret();
  if (secret.empty()) {
    error = "the system gave no random bytes for aria2's secret";
    return false;
  }
  m_conf = m_options.ConfDir + "/vessa-aria2-" + std::to_string(::getpid()) + ".conf";

  for (int attempt = 0; attempt < 8; ++attempt) {
    const int port = attempt == 0 && m_port > 0 && PortFree(m_port) ? m_port : FreeLoopbackPort();
    if (port == 0) continue;
    std::string conf = "enable-rpc=true\nrpc-listen-all=false\nrpc-listen-port=" + std::to_string(port) +
                       "\nrpc-secret=" + secret + "\ndir=" + m_options.DownloadDir +
                       "\nauto-file-renaming=true\nallow-overwrite=false\ndaemon=false\n"
                       "quiet=true\nconsole-log-level=error\n";
    if (!m_options.SessionFile.empty())
      conf += "save-session=" + m_options.SessionFile +
              "\nsave-session-interval=1\ninput-file=" + m_options.SessionFile + "\n";
    for (const std::string& line : m_options.ExtraOptions)
      if (OneLine(line)) conf += line + "\n";
    if (!WritePrivateFile(m_conf, conf, error)) return false;

    const std::string confArg = "--conf-path=" + m_conf;
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(confArg.c_str()), nullptr};
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    for (int fd : {0, 1, 2})
      posix_spawn_file_actions_addopen(&files, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A process group of its own: Ctrl+C on the terminal reaches us, and we stop aria2.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &files, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
      ::unlink(m_conf.c_str());
      error = "cannot start " + program + ": " + std::strerror(rc);
      return false;
    }
    ++m_starts;
    Aria2Endpoint endpoint{"http://127.0.0.1:" + std::to_string(port) + "/jsonrpc", secret};
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    bool ready = false, ended = false;
    while (Clock::now() < deadline) {
      if (Ended(pid)) {  // the port was taken meanwhile, or aria2 refused its options
        ended = true;
        break;
      }
      if (Aria2Call(endpoint, "aria2.getVersion", "", 1000).ok) {
        ready = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (ready) {
      m_pid = pid;
      m_port = port;
      m_endpoint = std::move(endpoint);
      return true;
    }
    if (!ended) {
      ::kill(pid, SIGKILL);
      WaitEnded(pid, std::chrono::seconds(5));
    }
    ::unlink(m_conf.c_str());
    error = "aria2c did not start: it " + std::string(ended ? "ended at once" : "did not answer in 20 s") +
            " (a port taken, or the download folder or session file refused)";
  }
  return false;
}

void ManagedAria2::SaveSession() {
  std::lock_guard lock(m_mutex);
  if (RunningLocked() && !m_options.SessionFile.empty()) Aria2Call(m_endpoint, "aria2.saveSession", "", 2000);
}

void ManagedAria2::Stop(std::chrono::milliseconds deadline) {
  std::lock_guard lock(m_mutex);
  StopLocked(deadline);
}

void ManagedAria2::StopLocked(std::chrono::milliseconds deadline) {
  if (RunningLocked()) {
    // SIGTERM is aria2's own orderly end (session and control files written); it takes
    // two or three seconds, as aria2.shutdown does.
    ::kill(m_pid, SIGTERM);
    if (!WaitEnded(m_pid, deadline)) {
      ::kill(m_pid, SIGKILL);
      WaitEnded(m_pid, deadline);
    }
    m_pid = -1;
  }
  if (!m_conf.empty()) ::unlink(m_conf.c_str());
  m_conf.clear();
}

pid_t ManagedAria2::Pid() const {
  std::lock_guard lock(m_mutex);
  return m_pid;
}

std::string ManagedAria2::ConfPath() const {
  std::lock_guard lock(m_mutex);
  return m_pid > 0 ? m_conf : std::string();
}

int ManagedAria2::Starts() const {
  std::lock_guard lock(m_mutex);
  return m_starts;
}

Aria2Engine::Aria2Engine(Aria2Endpoint configured) : m_configured(std::move(configured)) {}

Aria2Engine::Aria2Engine(ManagedAria2Options managed)
    : m_managed(std::make_unique<ManagedAria2>(std::move(managed))) {}

std::optional<Aria2Endpoint> Aria2Engine::Endpoint(std::string& error) {
  if (m_configured) return m_configured;
  return m_managed->Endpoint(error);
}

void Aria2Engine::Added() {
  if (m_managed) m_managed->SaveSession();
}

void Aria2Engine::Stop() {
  if (m_managed) m_managed->Stop();
}

}  // namespace vessa
