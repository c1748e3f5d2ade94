// The running program over the Windows C runtime and GetModuleFileName.
#include <io.h>
#include <process.h>
#include <windows.h>

#include <cerrno>

#include "platform/os/Process.h"

namespace vessa {

std::string RunningProgramPath() {
  char self[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
  if (n == 0 || n >= sizeof self) return {};
  return std::string(self, n);
}

bool IsRunnable(const std::string& path) {
  return _access(path.c_str(), 0) == 0;
}

int RunInPlace(const std::string& path, char* const* args) {
  _execv(path.c_str(), args);
  return errno;
}

unsigned long CurrentUserNumber() {
  DWORD session = 0;
  ProcessIdToSessionId(GetCurrentProcessId(), &session);
  return session;
}

unsigned long CurrentProcessNumber() {
  return GetCurrentProcessId();
}

bool IsTerminal(std::FILE* stream) {
  return _isatty(_fileno(stream));
}

int WriteStandardOutput(std::string_view bytes) {
  while (!bytes.empty()) {
    const unsigned piece = bytes.size() > 1u << 30 ? 1u << 30 : static_cast<unsigned>(bytes.size());
    const int n = _write(1, bytes.data(), piece);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace vessa
