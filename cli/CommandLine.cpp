// The shared argument parser and help text.
#include "cli/CommandLine.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <exception>
#include <new>

#include "cli/TerminalText.h"
#include "text/RuntimeError.h"

#ifndef VESSA_VERSION
#error "VESSA_VERSION comes from the build"
#endif

namespace vessa::cli {

// Turns a command's option table and argv into parsed options and operands, and writes the help
// from the same table, so the two agree. ParseArguments ends in nullopt for a usage error, --help
// and --version alike, with the exit status already set, so a caller has only to return it.
// Options are stored under their long name whichever form was typed, and Has and Value look them
// up by that name. RunCommand goes around a whole command and turns the exceptions it catches into
// one line on standard error.
const char kExitStatusHelp[] =
    "Exit status: 0 success; 1 some input failed, a run-time error, or the output could not be "
    "written; 2 a usage error or a settings or input file that cannot be read.";

std::string_view Version() {
  return VESSA_VERSION;
}

namespace {

constexpr OptionSyntax kHelp{"help", 'h', "", "show this help and exit"};
constexpr OptionSyntax kVersion{"version", 0, "", "show the version and exit"};

// The text comes from the command line, so control characters in it are made visible before it
// reaches the terminal.
std::string Quoted(std::string_view text) {
  std::string out(1, '\'');
  out += VisibleText(text);
  out += '\'';
  return out;
}

}  // namespace

bool ParsedArguments::Has(std::string_view name) const {
  for (const auto& [n, v] : m_options)
    if (n == name) return true;
  return false;
}

std::optional<std::string> ParsedArguments::Value(std::string_view name) const {
  // Searched from the back, so the last occurrence wins. A flag that was given yields an empty
  // string, not nullopt.
  for (auto it = m_options.rbegin(); it != m_options.rend(); ++it)
    if (it->first == name) return it->second;
  return std::nullopt;
}

namespace {

constexpr std::size_t kWidth = 80;

// The paragraphs of text (one per line) wrapped at kWidth, each line after prefix;
// the first line goes after first instead.
void AppendWrapped(std::string& out, std::string_view text, std::string first, const std::string& prefix) {
  // Room is measured with prefix alone, so first must be no wider than prefix for its line to fit,
  // and prefix must be shorter than kWidth or the subtraction wraps around.
  const std::size_t room = kWidth - prefix.size();
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view paragraph = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // The body runs at least once, so an empty paragraph still gives a blank line. A newline at
    // the very end of text adds none, since nothing is left after it.
    do {
      std::size_t take = paragraph.size();
      if (take > room) {
        // The space may stand at index room itself: with room 56 and a space at 56, the line takes
        // exactly 56 characters. A word longer than room is not split; it runs over, up to the
        // next space or the end.
        take = paragraph.rfind(' ', room);
        if (take == std::string_view::npos || take == 0)
          take = std::min(paragraph.find(' '), paragraph.size());
      }
      out += first + std::string(paragraph.substr(0, take)) + "\n";
      // The extra one drops the space the line was broken at; the minimum keeps the count in range
      // when the line took the whole rest.
      paragraph.remove_prefix(std::min(take + 1, paragraph.size()));
      first = prefix;
    } while (!paragraph.empty());
  }
}

}  // namespace

std::string WrapText(std::string_view text) {
  std::string out;
  AppendWrapped(out, text, "", "");
  return out;
}

std::string HelpText(const CommandSyntax& syntax) {
  std::string out = "usage: " + std::string(syntax.Program) + " " + std::string(syntax.Synopsis) + "\n";
  AppendWrapped(out, syntax.Description, "", "");
  out += "Options:\n";
  // The option on the left, its help beside it in a column.
  constexpr std::size_t kColumn = 24;
  auto add = [&out](const OptionSyntax& o) {
    std::string left = "      ";
    // Fills the blanks in place, giving "  -d, --dir", so long names line up with or without a
    // short form.
    if (o.Short) left[2] = '-', left[3] = o.Short, left[4] = ',';
    left += "--";
    left += o.Name;
    if (!o.Value.empty()) (left += ' ') += o.Value;
    // At least two blanks must separate the option from its help. "      --delimited TEXT" has 22
    // characters and just fits the 24 columns; one more would put the option on a line of its own,
    // with the help below it.
    if (left.size() + 2 > kColumn) {
      out += left + "\n";
      left.clear();
    }
    left.resize(kColumn, ' ');
    AppendWrapped(out, o.Help, left, std::string(kColumn, ' '));
  };
  for (const OptionSyntax& o : syntax.Options) add(o);
  add(kHelp);
  add(kVersion);
  AppendWrapped(out, syntax.Epilogue, "", "");
  AppendWrapped(out, kExitStatusHelp, "", "");
  return out;
}

int UsageError(std::string_view program, std::string_view message) {
  std::fprintf(stderr, "%.*s: %.*s\nTry '%.*s --help' for more information.\n",
               static_cast<int>(program.size()), program.data(), static_cast<int>(message.size()),
               message.data(), static_cast<int>(program.size()), program.data());
  return kExitUsage;
}

std::optional<ParsedArguments> ParseArguments(const CommandSyntax& syntax, int argc, char** argv,
                                              int& status) {
  ParsedArguments parsed;
  auto fail = [&](const std::string& message) {
    status = UsageError(syntax.Program, message);
    return std::nullopt;
  };
  // The command's own options come first, so an entry there hides a built-in one of the same name
  // or letter. The result points into the tables, which lets the built-in options be recognised by
  // address further down.
  auto find = [&syntax](auto matches) -> const OptionSyntax* {
    for (const OptionSyntax& o : syntax.Options)
      if (matches(o)) return &o;
    for (const OptionSyntax* o : {&kHelp, &kVersion})
      if (matches(*o)) return o;
    return nullptr;
  };
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A lone "-" and an empty argument are operands too, and after "--" everything is.
    if (!options || arg == "-" || !arg.starts_with('-')) {
      if (parsed.m_operands.size() >= syntax.MaxOperands) return fail("extra argument " + Quoted(arg));
      parsed.m_operands.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options = false;
      continue;
    }
    const OptionSyntax* option;
    std::string shown;                 // the option as given, for messages
    std::optional<std::string> value;  // attached to it
    if (arg.starts_with("--")) {
      const std::string_view body = arg.substr(2);
      const std::size_t eq = body.find('=');
      const std::string_view name = body.substr(0, eq);
      shown = "--" + std::string(name);
      // "--name=" attaches an empty value, which differs from attaching none: only the latter
      // takes the next argument.
      if (eq != std::string_view::npos) value = std::string(body.substr(eq + 1));
      option = find([name](const OptionSyntax& o) { return o.Name == name; });
    } else {
      // The argument has at least two characters here, so letter is never 0 and cannot match an
      // option without a short form.
      const char letter = arg[1];
      shown = std::string("-") + letter;
      // The rest is the value as it stands: "-j8" gives "8".
      if (arg.size() > 2) value = std::string(arg.substr(2));
      option = find([letter](const OptionSyntax& o) { return o.Short == letter; });
    }
    if (!option) return fail("unknown option " + Quoted(shown));
    if (option->Value.empty()) {
      if (value) {
        if (!arg.starts_with("--")) return fail("unknown option " + Quoted(arg));  // no bundled flags
        return fail("option " + Quoted(shown) + " takes no value");
      }
    } else if (!value) {
      if (i + 1 >= argc)
        return fail("option " + Quoted(shown) + " needs a value (" + std::string(option->Value) + ")");
      // The next argument is taken whatever it looks like, even when it starts with "-".
      value = argv[++i];
    }
    // Ends the parse at once: an error earlier in argv has already won, and later arguments are
    // not looked at.
    if (option == &kHelp) {
      const std::string text = HelpText(syntax);
      std::fwrite(text.data(), 1, text.size(), stdout);
      status = FlushStandardOutput(syntax.Program) ? kExitOk : kExitFailed;
      return std::nullopt;
    }
    if (option == &kVersion) {
      std::printf("%.*s %.*s\n", static_cast<int>(syntax.Program.size()), syntax.Program.data(),
                  static_cast<int>(Version().size()), Version().data());
      status = FlushStandardOutput(syntax.Program) ? kExitOk : kExitFailed;
      return std::nullopt;
    }
    // A flag may be repeated without harm; a second value would leave it unclear which one counts.
    if (!option->Value.empty() && parsed.Has(option->Name))
      return fail("option " + Quoted("--" + std::string(option->Name)) + " given more than once");
    parsed.m_options.emplace_back(std::string(option->Name), value.value_or(std::string()));
  }
  status = kExitOk;
  return parsed;
}

std::string RuntimeErrorText(int number, std::string_view description) {
  std::string text = "run-time error " + std::to_string(number) + ": ";
  text += description;
  return text;
}

int RunCommand(std::string_view program, int (*run)(int argc, char** argv), int argc, char** argv) {
  std::string message;
  try {
    return run(argc, argv);
  } catch (const RuntimeError& e) {
    message = RuntimeErrorText(e.Number(), e.Description());
  } catch (const std::bad_alloc&) {
    // What was being built is gone by now, so the message has room again.
    message = RuntimeErrorText(err::OutOfMemory, StandardDescription(err::OutOfMemory));
  } catch (const std::exception& e) {
    // Must stay after the handler for std::bad_alloc, which is a std::exception too and would lose
    // its error number here.
    message = e.what();
  }
  // Sends the output made so far ahead of the message, so the two keep their order where both
  // streams go to one place.
  std::fflush(stdout);
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program.size()), program.data(),
               VisibleText(message).c_str());
  return kExitFailed;
}

std::optional<std::int64_t> ParseNumber(std::string_view text, std::int64_t min, std::int64_t max) {
  std::int64_t n = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, n);
  // Checking that the parse stopped at the end refuses "12x", and ec refuses a number too large
  // for 64 bits. With limits 1 and 64, "65" parses but is refused by the range.
  if (text.empty() || ec != std::errc() || ptr != end || n < min || n > max) return std::nullopt;
  return n;
}

}  // namespace vessa::cli
