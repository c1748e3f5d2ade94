// The managed aria2: its conf file, its start on a free loopback port, its restart and stop.
#include "adapters/aria2/ManagedAria2.h"

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/files/AtomicFile.h"
#include "platform/files/FileRead.h"
#include "platform/files/UserFolders.h"
#include "platform/internet/LoopbackPort.h"
#include "platform/os/ChildProcess.h"
#include "platform/os/Process.h"
#include "platform/os/Random.h"

namespace vessa {

namespace {

using Clock = std::chrono::steady_clock;

// 128 bits from the system's generator as 32 hex digits; empty when it gives none (a
// secret of our own making would be guessable, so there is no fallback).
[[maybe_unused]] std::string RandomSecret() {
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
[[maybe_unused]] bool OneLine(const std::string& text) {
  return text.find_first_of("\r\n") == std::string::npos;
}

// A file for the user alone holding text; a link or anything else at the path is
// replaced, never written through.
[[maybe_unused]] bool WritePrivateFile(const std::string& path, const std::string& text, std::string& error) {
  AtomicWriteOptions options;
  options.Mode = kOwnerReadWrite;
  options.FollowLink = false;
  FileWriteResult written = WriteFileAtomically(path, text, options);
  if (!written.Ok) error = "cannot write " + written.Error;
  return written.Ok;
}

void RemoveFile(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

#ifdef _WIN32
// Starting and ending the child process is written for Linux only so far.
constexpr char kManagedOnLinuxOnly[] =
    "the managed aria2 runs on Linux only so far: set downloadManager to an aria2 started by hand";
#endif

}  // namespace

std::string PrivateFolder(const std::string& fallback, std::string& error) {
#ifdef _WIN32
  (void)fallback;
  error = kManagedOnLinuxOnly;
  return {};
#else
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      runtime && runtime[0] == '/' && IsPrivateFolder(runtime))
    return runtime;
  if (!MakeUserFolders(fallback, error)) return {};
  if (!IsPrivateFolder(fallback)) {
    error = fallback + " is not a folder that only this user may enter";
    return {};
  }
  return fallback;
#endif
}

ManagedAria2::ManagedAria2(ManagedAria2Options options) : m_options(std::move(options)) {}

ManagedAria2::~ManagedAria2() {
  Stop();
}

bool ManagedAria2::RunningLocked() {
  if (m_pid <= 0) return false;
#ifndef _WIN32
  if (!ChildEnded(m_pid)) return true;
#endif
  m_pid = 0;
  return false;
}

std::optional<Aria2Endpoint> ManagedAria2::Endpoint(std::string& error,
                                                    const std::shared_ptr<Aria2Cancel>& cancel) {
  // Another thread may be starting aria2 (up to 20 s): the wait for it ends at this
  // exchange's own cancel. Tried in turns rather than by a timed lock, which the thread
  // checker cannot follow.
  std::unique_lock lock(m_mutex, std::defer_lock);
  while (!lock.try_lock()) {
    if (cancel && cancel->Cancelled()) {
      error = kAria2Cancelled;
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!RunningLocked() && !StartLocked(error, cancel)) return std::nullopt;
  return m_endpoint;
}

bool ManagedAria2::StartLocked(std::string& error, const std::shared_ptr<Aria2Cancel>& cancel) {
#ifdef _WIN32
  (void)cancel;
  error = kManagedOnLinuxOnly;
  return false;
#else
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
  if (!MakeUserFolders(m_options.DownloadDir, error)) return false;
  if (!m_options.SessionFile.empty()) {
    const std::string folder = m_options.SessionFile.substr(0, m_options.SessionFile.find_last_of('/'));
    if (!folder.empty() && !MakeUserFolders(folder, error)) return false;
    // aria2 refuses to start on an --input-file that is not there.
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(m_options.SessionFile, ec)) &&
        !WritePrivateFile(m_options.SessionFile, "", error))
      return false;
  }
  const std::string secret = RandomSecret();
  if (secret.empty()) {
    error = "the system gave no random bytes for aria2's secret";
    return false;
  }
  m_conf = m_options.ConfDir + "/vessa-aria2-" + std::to_string(CurrentProcessNumber()) + ".conf";

  for (int attempt = 0; attempt < 8; ++attempt) {
    const int port = attempt == 0 && m_port > 0 && LoopbackPortFree(m_port) ? m_port : FreeLoopbackPort();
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

    const ChildStart child = StartChild(program, {program, "--conf-path=" + m_conf});
    if (!child.Id) {
      RemoveFile(m_conf);
      error = "cannot start " + program + ": " + child.Error;
      return false;
    }
    const long pid = child.Id;
    ++m_starts;
    Aria2Endpoint endpoint{"http://127.0.0.1:" + std::to_string(port) + "/jsonrpc", secret};
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    bool ready = false, ended = false, cancelled = false;
    while (Clock::now() < deadline && !(cancelled = cancel && cancel->Cancelled())) {
      if (ChildEnded(pid)) {  // the port was taken meanwhile, or aria2 refused its options
        ended = true;
        break;
      }
      if (Aria2Call({endpoint.url, endpoint.secret, cancel}, "aria2.getVersion", "", 1000).ok) {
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
      KillChild(pid);
      WaitChild(pid, std::chrono::seconds(5));
    }
    RemoveFile(m_conf);
    if (cancelled) {
      error = kAria2Cancelled;
      return false;
    }
    error = "aria2c did not start: it " + std::string(ended ? "ended at once" : "did not answer in 20 s") +
            " (a port taken, or the download folder or session file refused)";
    // Only an aria2 that ended may have lost its port to another program; one that
    // started and never answered would not answer on another port either.
    if (!ended) return false;
  }
  return false;
#endif
}

void ManagedAria2::SaveSession() {
  std::lock_guard lock(m_mutex);
  if (RunningLocked() && !m_options.SessionFile.empty()) Aria2Call(m_endpoint, "aria2.saveSession", "", 2000);
}

void ManagedAria2::Stop(std::chrono::milliseconds deadline) {
  std::lock_guard lock(m_mutex);
  StopLocked(deadline, true);
}

void ManagedAria2::StopWithoutWaiting(std::chrono::milliseconds deadline) {
  std::lock_guard lock(m_mutex);
  StopLocked(deadline, false);
}

void ManagedAria2::StopLocked(std::chrono::milliseconds deadline, bool wait) {
  if (RunningLocked()) {
    // SIGTERM is aria2's own orderly end (session and control files written); it takes
    // two or three seconds, as aria2.shutdown does.
#ifdef _WIN32
    (void)deadline;
    (void)wait;
#else
    if (wait)
      EndChild(m_pid, deadline);
    else
      EndChildLater(m_pid, deadline);
#endif
    m_pid = 0;
  }
  if (!m_conf.empty()) RemoveFile(m_conf);
  m_conf.clear();
}

long ManagedAria2::Pid() const {
  std::lock_guard lock(m_mutex);
  return m_pid;
}

std::string ManagedAria2::ConfPath() const {
  std::lock_guard lock(m_mutex);
  return m_pid > 0 ? m_conf : std::string();
}

int ManagedAria2::Starts() const {
  return m_starts;
}

Aria2Engine::Aria2Engine(Aria2Endpoint configured) : m_configured(std::move(configured)) {}

Aria2Engine::Aria2Engine(ManagedAria2Options managed)
    : m_managed(std::make_unique<ManagedAria2>(std::move(managed))) {}

std::optional<Aria2Endpoint> Aria2Engine::Endpoint(std::string& error,
                                                   const std::shared_ptr<Aria2Cancel>& cancel) {
  if (m_configured) return m_configured;
  return m_managed->Endpoint(error, cancel);
}

void Aria2Engine::Added() {
  if (m_managed) m_managed->SaveSession();
}

void Aria2Engine::Stop() {
  if (m_managed) m_managed->Stop();
}

void Aria2Engine::StopWithoutWaiting() {
  if (m_managed) m_managed->StopWithoutWaiting();
}

}  // namespace vessa
