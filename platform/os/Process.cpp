// The running program over POSIX and Linux's /proc.
#include "platform/os/Process.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>

namespace vessa {

// Answers questions about the current process and its streams through direct system calls.
// Failures come back as an empty string, false or an errno value.
std::string RunningProgramPath() {
  char self[PATH_MAX];
  // readlink adds no terminator, so the string is built from the length n.
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0 || self[0] != '/') return {};
  return std::string(self, static_cast<std::size_t>(n));
}

bool IsRunnable(const std::string& path) {
  return ::access(path.c_str(), X_OK) == 0;
}

int RunInPlace(const std::string& path, char* const* args) {
  ::execv(path.c_str(), args);
  return errno;
}

void TakeProgramArguments(int&, char**&) {}

unsigned long CurrentUserNumber() {
  return ::getuid();
}

unsigned long CurrentProcessNumber() {
  return static_cast<unsigned long>(::getpid());
}

bool FailedOnClosedPipe(std::FILE*, int error) {
  return error == EPIPE;
}

void EndAsByClosedPipe() {
  // The default action must be back and the signal unblocked before the raise, or it would be
  // ignored or stay pending and _Exit would end the program with status 0.
  std::signal(SIGPIPE, SIG_DFL);
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);
  std::raise(SIGPIPE);
  std::_Exit(0);
}

bool IsTerminal(std::FILE* stream) {
  return ::isatty(fileno(stream));
}

int WriteStandardOutput(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    // A write may take only part of the bytes; the loop sends the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace vessa
