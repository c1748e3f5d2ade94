// The running program over the Windows C runtime, GetModuleFileNameW and CreateProcessW.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/os/Process.h"
#include "platform/os/WindowsText.h"

// The C runtime expands no wildcards in the arguments (they are taken from the wide
// command line anyway, but the runtime would look at the disk for them first).
extern "C" {
int _dowildcard = 0;
}

namespace vessa {

namespace {

using windows::ErrnoOf;
using windows::Utf8;
using windows::Wide;

// One argument as CommandLineToArgvW and the C runtime split it back: quoted when it is
// empty or holds a blank or a quote; backslashes doubled where a quote follows them.
void AppendQuoted(std::wstring& line, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

}  // namespace

std::string RunningProgramPath() {
  std::vector<wchar_t> self(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (n == 0) return {};
    if (n < self.size()) return Utf8({self.data(), n});
    if (self.size() >= 32768) return {};
    self.resize(self.size() * 2);
  }
}

bool IsRunnable(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int RunInPlace(const std::string& path, char* const* args) {
  std::wstring line;
  for (char* const* a = args; *a; ++a) {
    if (a != args) line += L' ';
    AppendQuoted(line, Wide(*a));
  }
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  start.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION child{};
  if (!CreateProcessW(Wide(path).c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start,
                      &child))
    return ErrnoOf(GetLastError());
  CloseHandle(child.hThread);
  DWORD status = 1;
  if (WaitForSingleObject(child.hProcess, INFINITE) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(child.hProcess, &status))
    status = 1;
  CloseHandle(child.hProcess);
  std::fflush(nullptr);
  ExitProcess(status);
}

void TakeProgramArguments(int& argc, char**& argv) {
  for (int fd = 0; fd <= 2; ++fd) _setmode(fd, _O_BINARY);
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return;
  // Kept for the life of the program, as argv is.
  static std::vector<std::string> texts;
  static std::vector<char*> pointers;
  texts.clear();
  for (int i = 0; i < count; ++i) texts.push_back(Utf8(wide[i]));
  LocalFree(wide);
  pointers.clear();
  for (std::string& t : texts) pointers.push_back(t.data());
  pointers.push_back(nullptr);
  argc = count;
  argv = pointers.data();
}

unsigned long CurrentUserNumber() {
  DWORD session = 0;
  ProcessIdToSessionId(GetCurrentProcessId(), &session);
  return session;
}

unsigned long CurrentProcessNumber() {
  return GetCurrentProcessId();
}

bool FailedOnClosedPipe(std::FILE* stream, int error) {
  // The C runtime gives EINVAL or nothing for a pipe without a reader (ERROR_NO_DATA,
  // ERROR_PIPE_NOT_CONNECTED); a write to a pipe fails for no other reason.
  if (error == EPIPE) return true;
  const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  return h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_PIPE;
}

void EndAsByClosedPipe() {
  std::_Exit(0);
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
