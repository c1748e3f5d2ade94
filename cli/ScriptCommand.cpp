// vessa-cli script: runs a JSON script and writes its output to standard output.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/InputText.h"
#include "cli/TerminalDialogs.h"
#include "json/JSON.h"
#include "script/cJSONScript.h"
#include "text/RuntimeError.h"
#include "text/Utf.h"

namespace vessa::cli {

namespace {

constexpr const char* kUsage =
    "usage: vessa-cli script [FILE | -]\n"
    "Runs the JSON script in FILE (standard input when FILE is - or absent) and writes\n"
    "its output to standard output. \"alert\" boxes go to standard error; \"input\" boxes\n"
    "prompt on standard error and read one line from standard input.\n";

}  // namespace

int RunScript(int argc, char** argv) {
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (path || (argv[i][0] == '-' && argv[i][1] != '\0')) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    path = argv[i];
  }

  std::string readError;
  const std::optional<std::u16string> text = ReadInputText(path, readError);
  if (!text) {
    std::fprintf(stderr, "vessa-cli script: %s\n", readError.c_str());
    return 1;
  }

  TerminalDialogs dialogs;
  cJSONScript script(dialogs);
  std::string output;
  try {
    output = ToUtf8(script.Eval(*text));
  } catch (const RuntimeError& e) {
    std::fprintf(stderr, "vessa-cli script: run-time error %d: %s\n", e.Number(), e.Description().c_str());
    return 1;
  }
  std::fwrite(output.data(), 1, output.size(), stdout);
  if (std::fflush(stdout) != 0) {
    std::fprintf(stderr, "vessa-cli script: cannot write the output: %s\n", std::strerror(errno));
    return 1;
  }
  // The parser's box has been shown; the script did not run.
  return LastParseError().empty() ? 0 : 1;
}

}  // namespace vessa::cli
