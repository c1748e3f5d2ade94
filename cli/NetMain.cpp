// vessa-cli-net: the commands of vessa-cli that need the network or the database
// libraries; vessa-cli runs it with the command's arguments.
#include <cstdio>
#include <exception>
#include <new>
#include <string_view>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/TerminalText.h"

int main(int argc, char** argv) {
  using namespace vessa::cli;
  const std::string_view word = argc > 1 ? argv[1] : "";
  const CommandMain run = word == "resolve" ? &RunResolve : word == "export" ? &RunExport : nullptr;
  if (!run) return UsageError("vessa-cli-net", "run through vessa-cli, with the command resolve or export");
  try {
    return run(argc - 1, argv + 1);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "vessa-cli %s: out of memory\n", argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vessa-cli %s: %s\n", argv[1], VisibleText(e.what()).c_str());
  }
  return kExitFailed;
}
