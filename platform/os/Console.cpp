// The console over POSIX signals and the terminal's window size.
#include "platform/os/Console.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>

namespace vessa {

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

}  // namespace

std::size_t TerminalColumns(std::FILE* stream, std::size_t fallback) {
  winsize ws{};
  return ::ioctl(fileno(stream), TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 ? ws.ws_col : fallback;
}

void CatchInterrupts() {
  struct sigaction interrupt {};
  interrupt.sa_handler = [](int) { g_interrupted = 1; };
  sigemptyset(&interrupt.sa_mask);  // no SA_RESTART: a Pause under way returns at once
  ::sigaction(SIGINT, &interrupt, nullptr);
  ::sigaction(SIGTERM, &interrupt, nullptr);
}

bool Interrupted() {
  return g_interrupted != 0;
}

void Pause(int ms) {
  if (!g_interrupted) ::poll(nullptr, 0, ms);
}

}  // namespace vessa
