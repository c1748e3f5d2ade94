// vessa-standin: runs the stand-in service in the foreground until interrupted.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/StandIn.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

int Usage(FILE* out) {
  std::fputs(
      "usage: vessa-standin [--host H] [--port N] [--fault NAME] [--credential C]\n"
      "                     [--size N] [--code-page CP] [--delay MS]\n"
      "faults: none 401 401-always 407 407-always size code-page cut-off html 404 500\n"
      "        slow silent close-mid-body drip endless\n",
      out);
  return out == stdout ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vessa::standin;
  Options options;
  std::string host = "127.0.0.1";
  int port = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (a == "--help" || a == "-h") return Usage(stdout);
    if (a != "--host" && a != "--port" && a != "--fault" && a != "--credential" && a != "--size" &&
        a != "--code-page" && a != "--delay") {
      std::fprintf(stderr, "vessa-standin: unknown option '%s'\n", a.c_str());
      return Usage(stderr);
    }
    if (!(v = value())) {
      std::fprintf(stderr, "vessa-standin: %s needs a value\n", a.c_str());
      return 2;
    }
    if (a == "--host")
      host = v;
    else if (a == "--port")
      port = std::atoi(v);
    else if (a == "--credential")
      options.Credential = v;
    else if (a == "--size")
      options.BodySize = std::strtoul(v, nullptr, 10);
    else if (a == "--code-page")
      options.CodePage = v;
    else if (a == "--delay")
      options.SlowDelayMs = std::atoi(v);
    else if (!ParseFault(v, options.Mode)) {
      std::fprintf(stderr, "vessa-standin: unknown fault '%s'\n", v);
      return Usage(stderr);
    }
  }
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
