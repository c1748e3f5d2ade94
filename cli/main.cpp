// vessa-cli: runs json, script and export in-process and hands resolve to vessa-cli-net,
// so commands without the network never load its libraries; export opens SQLite from its
// module, so json and script load no SQLite either.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/TerminalText.h"
#include "platform/os/Process.h"

#if !defined(VESSA_HELPER_FROM_BIN) || !defined(VESSA_HELPER_NAME) || !defined(VESSA_HELPER_INSTALLED)
#error "VESSA_HELPER_FROM_BIN, VESSA_HELPER_NAME and VESSA_HELPER_INSTALLED come from the build"
#endif

namespace {

using namespace vessa::cli;

struct Command {
  std::string_view Word, Summary;
  CommandMain Run;  ///< null: the command runs in vessa-cli-net
};

constexpr Command kCommands[] = {
    {"resolve", "resolve share links or pick codes to file name, SHA1 and URLs", nullptr},
    {"get", "resolve share links and download the files through aria2, SHA1-verified", nullptr},
    {"json", "parse JSON leniently and write it compact or as a tree", &RunJson},
    {"script", "run a JSON script", &RunScript},
    {"export", "write the rows of an SQL query or packed records as record JSON", &RunExport},
};

constexpr char kProgram[] = "vessa-cli";

int Help() {
  std::string text =
      "usage: vessa-cli COMMAND [OPTIONS] [ARGUMENTS]\n"
      "       vessa-cli help COMMAND | --help | --version\n"
      "Commands:\n";
  for (const Command& c : kCommands) {
    std::string left = "  " + std::string(c.Word);
    left.resize(12, ' ');
    text += left + std::string(c.Summary) + "\n";
  }
  text += "Run 'vessa-cli help COMMAND' for a command's options.\n";
  text += WrapText(kExitStatusHelp);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return FlushStandardOutput(kProgram) ? kExitOk : kExitFailed;
}

// The helper beside this program (the build tree) or where it is installed relative to it,
// found from /proc/self/exe; without /proc, the installed path fixed at build time. Never
// a path relative to the working directory, where anyone may have put a vessa-cli-net.
std::string HelperPath(std::string& why) {
  const std::string self = vessa::RunningProgramPath();
  if (!self.empty()) {
    std::string dir = self;
    dir.erase(dir.find_last_of(vessa::kFolderSeparators) + 1);
    for (const std::string& path :
         {dir + VESSA_HELPER_NAME, dir + VESSA_HELPER_FROM_BIN "/" VESSA_HELPER_NAME})
      if (vessa::IsRunnable(path)) return path;
    why = "vessa-cli-net is neither beside " + VisibleText(self) + " nor in " +
          VisibleText(dir + VESSA_HELPER_FROM_BIN);
    return {};
  }
  if (vessa::IsRunnable(VESSA_HELPER_INSTALLED)) return VESSA_HELPER_INSTALLED;
  why = "cannot read /proc/self/exe to find vessa-cli-net, and " + VisibleText(VESSA_HELPER_INSTALLED) +
        " is not there";
  return {};
}

int RunHelper(int argc, char** argv) {
  std::string why;
  const std::string path = HelperPath(why);
  if (path.empty()) {
    std::fprintf(stderr, "vessa-cli: %s\n", why.c_str());
    return kExitFailed;
  }
  std::vector<char*> args{const_cast<char*>(path.c_str())};
  for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  std::fflush(nullptr);
  const int error = vessa::RunInPlace(path, args.data());
  std::fprintf(stderr, "vessa-cli: cannot run %s: %s\n", VisibleText(path).c_str(), std::strerror(error));
  return kExitFailed;
}

int Dispatch(int argc, char** argv) {
  if (argc < 2) return UsageError(kProgram, "no command given");
  std::string_view word = argv[1];
  if (word == "--help" || word == "-h") return Help();
  if (word == "--version") {
    std::printf("vessa-cli %.*s\n", static_cast<int>(Version().size()), Version().data());
    return FlushStandardOutput(kProgram) ? kExitOk : kExitFailed;
  }
  std::vector<char*> helpArgs;
  if (word == "help") {
    if (argc == 2) return Help();
    if (argc > 3) return UsageError(kProgram, "help takes one command, not " + VisibleText(argv[3]));
    // "help CMD" is "CMD --help".
    static char help[] = "--help";
    helpArgs = {argv[0], argv[2], help, nullptr};
    argv = helpArgs.data();
    argc = 3;
    word = argv[1];
  }
  for (const Command& c : kCommands) {
    if (c.Word != word) continue;
    if (!c.Run) return RunHelper(argc - 1, argv + 1);
    return RunCommand(std::string(kProgram) + " " + std::string(word), c.Run, argc - 1, argv + 1);
  }
  if (word.starts_with('-')) return UsageError(kProgram, "unknown option '" + VisibleText(word) + "'");
  return UsageError(kProgram, "unknown command '" + VisibleText(word) + "'");
}

}  // namespace

int main(int argc, char** argv) {
  vessa::TakeProgramArguments(argc, argv);
  return RunCommand(kProgram, &Dispatch, argc, argv);
}
