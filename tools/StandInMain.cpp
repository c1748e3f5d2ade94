// vessa-standin: runs the stand-in service in the foreground until interrupted.
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/CommandLine.h"
#include "cli/TerminalText.h"
#include "tests/support/StandIn.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

constexpr char kProgram[] = "vessa-standin";
constexpr vessa::cli::OptionSyntax kOptions[] = {
    {"host", 0, "H", "the address to listen on (default 127.0.0.1)"},
    {"port", 0, "N", "the port, 0 for any free one (default)"},
    {"fault", 0, "NAME",
     "the fault to serve: none 401 401-always 407 407-always size code-page cut-off html 404 500 slow silent "
     "close-mid-body drip endless"},
    {"credential", 0, "C", "the user name and password the 401 and 407 faults expect"},
    {"size", 0, "N", "the body size of the size fault, in bytes"},
    {"code-page", 0, "CP", "the code page of the code-page fault"},
    {"delay", 0, "MS", "the pause of the slow fault, in milliseconds"},
};
constexpr vessa::cli::CommandSyntax kSyntax{
    kProgram, "[OPTIONS]", "Runs the stand-in service in the foreground until interrupted.\n", kOptions, 0,
};

}  // namespace

int main(int argc, char** argv) {
  using namespace vessa::standin;
  using vessa::cli::ParseNumber;
  using vessa::cli::UsageError;
  int status = 0;
  const auto args = vessa::cli::ParseArguments(kSyntax, argc, argv, status);
  if (!args) return status;
  Options options;
  const std::string host = args->Value("host").value_or("127.0.0.1");
  int port = 0;
  if (auto v = args->Value("port")) {
    const auto n = ParseNumber(*v, 0, 65535);
    if (!n) return UsageError(kProgram, "--port needs a number from 0 to 65535");
    port = static_cast<int>(*n);
  }
  if (auto v = args->Value("credential")) options.Credential = *v;
  if (auto v = args->Value("size")) {
    const auto n = ParseNumber(*v, 0, INT64_MAX);
    if (!n) return UsageError(kProgram, "--size needs a number of bytes");
    options.BodySize = static_cast<std::size_t>(*n);
  }
  if (auto v = args->Value("code-page")) options.CodePage = *v;
  if (auto v = args->Value("delay")) {
    const auto n = ParseNumber(*v, 0, INT32_MAX);
    if (!n) return UsageError(kProgram, "--delay needs a number of milliseconds");
    options.SlowDelayMs = static_cast<int>(*n);
  }
  if (auto v = args->Value("fault"); v && !ParseFault(*v, options.Mode))
    return UsageError(kProgram, "unknown fault '" + vessa::cli::VisibleText(*v) + "'");
  Service service(options);
  if (!service.Start(host, port)) {
    std::fprintf(stderr, "vessa-standin: cannot listen on %s:%d\n", host.c_str(), port);
    return 1;
  }
  std::printf("vessa-standin: listening on %s\n", service.BaseUrl().c_str());
  std::printf("demo pick codes:");
  for (auto code : kDemoPickCodes) std::printf(" %.*s", static_cast<int>(code.size()), code.data());
  std::printf("\ntry: vessa-cli resolve --api-host %s %.*s\n", service.HostPort().c_str(),
              static_cast<int>(kDemoPickCodes[0].size()), kDemoPickCodes[0].data());
  std::fflush(stdout);
  std::signal(SIGINT, [](int) { g_stop = 1; });
  std::signal(SIGTERM, [](int) { g_stop = 1; });
  while (!g_stop) pause();
  service.Stop();
  return 0;
}
