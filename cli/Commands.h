// The subcommands of vessa-cli; each is given its own arguments (argv[0] is its word).
#pragma once

namespace vessa::cli {

using CommandMain = int (*)(int argc, char** argv);

int RunJson(int argc, char** argv);
int RunScript(int argc, char** argv);
int RunResolve(int argc, char** argv);
int RunGet(int argc, char** argv);
int RunExport(int argc, char** argv);

}  // namespace vessa::cli
