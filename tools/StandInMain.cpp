// vessa-standin: runs the stand-in service in the foreground until interrupted.
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/CommandLine.h"
#include "cli/TerminalText.h"
#include "tests/support/StandIn.h"
#include "text/Utf.h"

namespace {

// Reads the command line into the service's Options, starts the service on its background threads,
// then sleeps in the main thread until SIGINT or SIGTERM arrives. A value that fails its check
// ends main before the service is built, so a bad command line never opens a port. The signal
// handlers do nothing but set g_stop, a type that may be written from a handler; the loop at the
// end of main reads it and stops the service in normal code.
volatile std::sig_atomic_t g_stop = 0;

constexpr char kProgram[] = "vessa-standin";
// The names here must match the strings main passes to Value, and the fault names must be ones
// ParseFault knows.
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
    {"rate", 0, "BYTES", "each download site sends file bytes at most this fast, per second"},
    {"failing-mirror", 0, "SITE", "the files of this site (telecom, netcom, backup) answer 503"},
    {"file", 0, "CODE:SHA1:PATH", "serve the file at PATH under pick code CODE with that SHA1"},
    {"mirrors", 0, "URL,URL,URL", "the base URLs (http://host:port) the replies' three URLs name, by mirror"},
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
  if (auto v = args->Value("rate")) {
    const auto n = ParseNumber(*v, 1, INT64_MAX);
    if (!n) return UsageError(kProgram, "--rate needs a number of bytes per second");
    options.MirrorBytesPerSecond = *n;
  }
  if (auto v = args->Value("failing-mirror")) options.FailingMirror = *v;
  if (auto v = args->Value("file")) {
    // Only the first two colons split the value, so PATH may contain more of them. A missing first
    // colon makes first + 1 wrap to 0, which is harmless because the next test rejects it.
    const std::size_t first = v->find(':'), second = v->find(':', first + 1);
    // The distance between the colons is the SHA1's length plus one: with CODE "abc" they stand at
    // 3 and 44, and 44 - 3 = 41.
    if (first == std::string::npos || second == std::string::npos || second - first != 41)
      return UsageError(kProgram, "--file needs CODE:SHA1:PATH with a SHA1 of 40 hexadecimal digits");
    options.Files.push_back({v->substr(0, first), vessa::ToUtf16(v->substr(0, first)) + u".bin",
                             v->substr(second + 1), v->substr(first + 1, 40)});
  }
  if (auto v = args->Value("mirrors")) {
    // An empty part is kept, so later URLs stay with their mirror: "a,,c" gives "a", "" and "c".
    // The test is <= because a trailing comma leaves at equal to the size, and that last empty
    // part counts too.
    for (std::size_t at = 0; at <= v->size();) {
      const std::size_t comma = std::min(v->find(',', at), v->size());
      options.MirrorBases.push_back(v->substr(at, comma - at));
      at = comma + 1;
    }
  }
  // ParseFault writes the mode straight into options, so this must run before the service is built
  // from them.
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
  // Output to a pipe or file is block-buffered; without the flush a script waiting for the address
  // would see nothing while main sleeps.
  std::fflush(stdout);
  std::signal(SIGINT, [](int) { g_stop = 1; });
  std::signal(SIGTERM, [](int) { g_stop = 1; });
  while (!g_stop) pause();
  service.Stop();
  return 0;
}
