// vessa-cli-net: resolve, the command of vessa-cli that needs the network libraries;
// vessa-cli runs it with the command's arguments.
#include <string>
#include <string_view>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "platform/os/Process.h"

int main(int argc, char** argv) {
  using namespace vessa::cli;
  vessa::TakeProgramArguments(argc, argv);
  const std::string_view word = argc > 1 ? argv[1] : "";
  if (word != "resolve")
    return UsageError("vessa-cli-net", "run through vessa-cli, with the command resolve");
  return RunCommand("vessa-cli resolve", &RunResolve, argc - 1, argv + 1);
}
