// vessa-cli-net: resolve and get, the commands of vessa-cli that need the network libraries;
// vessa-cli runs it with the command's arguments.
#include <cstdio>
#include <string>
#include <string_view>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "platform/os/Process.h"

#if !VESSA_WITH_GET
int vessa::cli::RunGet(int, char**) {
  std::fputs("vessa-cli get: not in this build: downloads need the managed aria2, which runs on Linux only\n",
             stderr);
  return 2;
}
#endif

int main(int argc, char** argv) {
  using namespace vessa::cli;
  vessa::TakeProgramArguments(argc, argv);
  const std::string_view word = argc > 1 ? argv[1] : "";
  const CommandMain run = word == "resolve" ? &RunResolve : word == "get" ? &RunGet : nullptr;
  if (!run) return UsageError("vessa-cli-net", "run through vessa-cli, with the command resolve or get");
  return RunCommand("vessa-cli " + std::string(word), run, argc - 1, argv + 1);
}
