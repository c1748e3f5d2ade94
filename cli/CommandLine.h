// The one argument parser of the command-line programs: long options with "=value" or
// a separate value, short options, "--" ending the options, generated help and version.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vessa::cli {

/// The exit statuses of every command.
enum ExitStatus : int {
  kExitOk = 0,      ///< every input gave its result
  kExitFailed = 1,  ///< some input failed, a run-time error, or the output could not be written
  kExitUsage = 2,   ///< a usage error, or a settings or input file that cannot be read
};

/// The exit-status paragraph every --help ends with, one line to be wrapped.
extern const char kExitStatusHelp[];

/// The project version, from the build.
std::string_view Version();

struct OptionSyntax {
  std::string_view Name;   ///< the long form without "--"
  char Short = 0;          ///< the one-letter form, 0 for none
  std::string_view Value;  ///< the value's placeholder (FILE, N); empty for a flag
  std::string_view Help;
};

struct CommandSyntax {
  std::string_view Program = {};      ///< as messages name it: "vessa-cli resolve"
  std::string_view Synopsis = {};     ///< what follows the program name in the usage line
  std::string_view Description = {};  ///< paragraphs (one per line, wrapped when shown) after the usage line
  std::span<const OptionSyntax> Options = {};
  std::size_t MaxOperands = std::numeric_limits<std::size_t>::max();
  std::string_view Epilogue = {};  ///< paragraphs after the options, before the exit statuses
};

/// The options and operands given, in order.
class ParsedArguments {
 public:
  bool Has(std::string_view name) const;
  /// The value of the option's last occurrence.
  std::optional<std::string> Value(std::string_view name) const;
  const std::vector<std::string>& Operands() const { return m_operands; }

 private:
  friend std::optional<ParsedArguments> ParseArguments(const CommandSyntax&, int, char**, int&);
  std::vector<std::pair<std::string, std::string>> m_options;  ///< name, value
  std::vector<std::string> m_operands;
};

/// Parses argv[1..argc). --help and --version are built in and print to standard
/// output; a usage error prints one message and a pointer to --help to standard error.
/// Either way nullopt, with status the exit status to end with.
std::optional<ParsedArguments> ParseArguments(const CommandSyntax& syntax, int argc, char** argv,
                                              int& status);

/// The paragraphs of text (one per line) wrapped at 80 columns.
std::string WrapText(std::string_view text);

/// The --help text.
std::string HelpText(const CommandSyntax& syntax);

/// Prints "PROGRAM: message" and the --help pointer to standard error; returns kExitUsage.
int UsageError(std::string_view program, std::string_view message);

/// "run-time error N: description", the form every command reports a run-time error in.
std::string RuntimeErrorText(int number, std::string_view description);

/// Runs a command. A failure it lets out ends it with one line on standard error under
/// the program's name and kExitFailed: a run-time error with its number, running out of
/// memory as run-time error 7, anything else with its message.
int RunCommand(std::string_view program, int (*run)(int argc, char** argv), int argc, char** argv);

/// A decimal number from min to max, the whole text; nullopt otherwise.
std::optional<std::int64_t> ParseNumber(std::string_view text, std::int64_t min, std::int64_t max);

}  // namespace vessa::cli
