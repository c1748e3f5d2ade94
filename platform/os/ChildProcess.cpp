// Child processes over posix_spawn, kill and waitpid.
#include "platform/os/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>
#include <thread>

// Starts programs cut off from the terminal, then polls and signals them by process id. No record
// of children is kept here: waitpid alone tells whether one has ended, and a successful call also
// reaps it. After that the system may reuse the id, so it must not be signalled again.
extern char** environ;

namespace vessa {

std::string FindProgram(const std::string& name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0 ? name : std::string();
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const std::size_t colon = rest.find(':');
    // Without a further colon this takes all that is left. With "/usr/bin::bin" only /usr/bin is
    // tried; the empty entry and "bin" are skipped.
    const std::string_view dir = rest.substr(0, colon);
    if (!dir.empty() && dir.front() == '/') {
      std::string candidate = std::string(dir) + "/" + name;
      struct stat st {};
      // access alone would also accept a folder, whose X_OK means it may be searched.
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    if (colon == std::string_view::npos) return {};
    rest.remove_prefix(colon + 1);
  }
}

ChildStart StartChild(const std::string& path, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  for (int fd : {0, 1, 2})
    posix_spawn_file_actions_addopen(&files, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // Group 0 makes the child the leader of a new group numbered by its own id.
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t none, all;
  sigemptyset(&none);
  // Ignored signals and the mask survive an exec, so both are reset for the child.
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  pid_t pid = -1;
  // posix_spawn returns its error number instead of setting errno.
  const int rc = posix_spawn(&pid, path.c_str(), &files, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attr);
  ChildStart start;
  if (rc != 0)
    start.Error = std::strerror(rc);
  else
    start.Id = pid;
  return start;
}

bool ChildEnded(long id) {
  if (id <= 0) return true;
  int status = 0;
  const pid_t got = ::waitpid(static_cast<pid_t>(id), &status, WNOHANG);
  // With WNOHANG a running child gives 0. ECHILD means there is no such child left to wait for, so
  // asking again after the reaping still gives true.
  return got == id || (got < 0 && errno == ECHILD);
}

bool WaitChild(long id, std::chrono::milliseconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  // The child is checked before the clock, so a deadline of zero still polls once.
  while (!ChildEnded(id)) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

namespace {

// The wait of a child asked to end, and the kill when it does not.
bool ReapAsked(long id, std::chrono::milliseconds deadline) {
  if (WaitChild(id, deadline)) return true;
  KillChild(id);
  WaitChild(id, deadline);
  // False even when the kill worked: the result tells only whether the child ended in time by
  // itself.
  return false;
}

}  // namespace

bool EndChild(long id, std::chrono::milliseconds deadline) {
  if (ChildEnded(id)) return true;
  ::kill(static_cast<pid_t>(id), SIGTERM);
  return ReapAsked(id, deadline);
}

void EndChildLater(long id, std::chrono::milliseconds deadline) {
  if (ChildEnded(id)) return;
  ::kill(static_cast<pid_t>(id), SIGTERM);
  try {
    // The thread outlives this call, so it captures copies.
    std::thread([id, deadline] { ReapAsked(id, deadline); }).detach();
  } catch (const std::system_error&) {
    // No thread: the child still ends on the signal, and is reaped when this process ends.
  }
}

void KillChild(long id) {
  // kill would take 0 as this process's own group and -1 as every process it may signal.
  if (id > 0) ::kill(static_cast<pid_t>(id), SIGKILL);
}

}  // namespace vessa
