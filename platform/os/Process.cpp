// The running program over POSIX and Linux's /proc.
#include "platform/os/Process.h"

#include <unistd.h>

#include <cerrno>
#include <climits>

namespace vessa {

std::string RunningProgramPath() {
  char self[PATH_MAX];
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

unsigned long CurrentUserNumber() {
  return ::getuid();
}

unsigned long CurrentProcessNumber() {
  return static_cast<unsigned long>(::getpid());
}

bool IsTerminal(std::FILE* stream) {
  return ::isatty(fileno(stream));
}

int WriteStandardOutput(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace vessa
