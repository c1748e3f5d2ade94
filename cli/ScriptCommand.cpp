// vessa-cli script: runs a JSON script and writes its output to standard output.
#include <cstdio>
#include <string>

#include "cli/CommandLine.h"
#include "cli/InputText.h"
#include "cli/TerminalDialogs.h"
#include "cli/TerminalText.h"
#include "json/JSON.h"
#include "script/cJSONScript.h"
#include "text/Utf.h"

namespace vessa::cli {

namespace {

constexpr char kProgram[] = "vessa-cli script";
constexpr CommandSyntax kSyntax{
    kProgram,
    "[FILE | -]",
    "Runs the JSON script in FILE (standard input when FILE is - or absent) and writes its output to "
    "standard output. \"alert\" boxes go to standard error; \"input\" boxes prompt on standard error and "
    "read one line from standard input.\n",
    {},
    1,
    "A script that does not parse, or a run-time error, exits with status 1.\n",
};

}  // namespace

int RunScript(int argc, char** argv) {
  int status = kExitOk;
  const std::optional<ParsedArguments> args = ParseArguments(kSyntax, argc, argv, status);
  if (!args) return status;
  const char* path = args->Operands().empty() ? nullptr : args->Operands()[0].c_str();

  std::string readError;
  const std::optional<std::u16string> text = ReadInputText(path, readError);
  if (!text) {
    std::fprintf(stderr, "%s: %s\n", kProgram, VisibleText(readError).c_str());
    return kExitUsage;
  }

  TerminalDialogs dialogs;
  cJSONScript script(dialogs);
  // A run-time error goes out to the command's runner, which reports it.
  const std::string output = ToUtf8(script.Eval(*text));
  // The output is the script's product, written as it is, like any filter's.
  WriteAll(stdout, output);
  if (!FlushStandardOutput(kProgram)) return kExitFailed;
  // The parser's box has been shown; the script did not run.
  return LastParseError().empty() ? kExitOk : kExitFailed;
}

}  // namespace vessa::cli
