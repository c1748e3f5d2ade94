// The shared argument parser and help text.
#include "cli/CommandLine.h"

#include <charconv>
#include <cstdio>

#include "cli/TerminalText.h"

#ifndef VESSA_VERSION
#error "VESSA_VERSION comes from the build"
#endif

namespace vessa::cli {

const char kExitStatusHelp[] =
    "Exit status: 0 success; 1 some input failed, a run-time error, or the output could\n"
    "not be written; 2 a usage error or a settings or input file that cannot be read.\n";

std::string_view Version() { return VESSA_VERSION; }

namespace {

constexpr OptionSpec kHelp{"help", 'h', "", "show this help and exit"};
constexpr OptionSpec kVersion{"version", 0, "", "show the version and exit"};

std::string Quoted(std::string_view text) { return "'" + VisibleText(text) + "'"; }

}  // namespace

bool ParsedArguments::Has(std::string_view name) const {
  for (const auto& [n, v] : m_options)
    if (n == name) return true;
  return false;
}

std::optional<std::string> ParsedArguments::Value(std::string_view name) const {
  for (auto it = m_options.rbegin(); it != m_options.rend(); ++it)
    if (it->first == name) return it->second;
  return std::nullopt;
}

std::string HelpText(const CommandSpec& spec) {
  std::string out = "usage: " + std::string(spec.Program) + " " + std::string(spec.Synopsis) + "\n";
  out += spec.Description;
  out += "Options:\n";
  auto add = [&out](const OptionSpec& o) {
    std::string left = o.Short ? std::string("  -") + o.Short + ", " : std::string("      ");
    left += "--" + std::string(o.Name);
    if (!o.Value.empty()) left += " " + std::string(o.Value);
    if (left.size() < 24) left.resize(24, ' ');
    else left += "  ";
    out += left + std::string(o.Help) + "\n";
  };
  for (const OptionSpec& o : spec.Options) add(o);
  add(kHelp);
  add(kVersion);
  out += spec.Epilogue;
  out += kExitStatusHelp;
  return out;
}

int UsageError(std::string_view program, std::string_view message) {
  std::fprintf(stderr, "%.*s: %.*s\nTry '%.*s --help' for more information.\n", static_cast<int>(program.size()),
               program.data(), static_cast<int>(message.size()), message.data(), static_cast<int>(program.size()),
               program.data());
  return kExitUsage;
}

std::optional<ParsedArguments> ParseArguments(const CommandSpec& spec, int argc, char** argv, int& status) {
  ParsedArguments parsed;
  auto fail = [&](const std::string& message) {
    status = UsageError(spec.Program, message);
    return std::nullopt;
  };
  auto find = [&spec](auto matches) -> const OptionSpec* {
    for (const OptionSpec& o : spec.Options)
      if (matches(o)) return &o;
    for (const OptionSpec* o : {&kHelp, &kVersion})
      if (matches(*o)) return o;
    return nullptr;
  };
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!options || arg == "-" || !arg.starts_with('-')) {
      if (parsed.m_operands.size() >= spec.MaxOperands) return fail("extra argument " + Quoted(arg));
      parsed.m_operands.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options = false;
      continue;
    }
    const OptionSpec* option;
    std::string shown;                 // the option as given, for messages
    std::optional<std::string> value;  // attached to it
    if (arg.starts_with("--")) {
      const std::string_view body = arg.substr(2);
      const std::size_t eq = body.find('=');
      const std::string_view name = body.substr(0, eq);
      shown = "--" + std::string(name);
      if (eq != std::string_view::npos) value = std::string(body.substr(eq + 1));
      option = find([name](const OptionSpec& o) { return o.Name == name; });
    } else {
      const char letter = arg[1];
      shown = std::string("-") + letter;
      if (arg.size() > 2) value = std::string(arg.substr(2));
      option = find([letter](const OptionSpec& o) { return o.Short == letter; });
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
      value = argv[++i];
    }
    if (option == &kHelp) {
      const std::string text = HelpText(spec);
      std::fwrite(text.data(), 1, text.size(), stdout);
      status = FlushStandardOutput(spec.Program) ? kExitOk : kExitFailed;
      return std::nullopt;
    }
    if (option == &kVersion) {
      std::printf("%.*s %.*s\n", static_cast<int>(spec.Program.size()), spec.Program.data(),
                  static_cast<int>(Version().size()), Version().data());
      status = FlushStandardOutput(spec.Program) ? kExitOk : kExitFailed;
      return std::nullopt;
    }
    if (!option->Value.empty() && parsed.Has(option->Name))
      return fail("option " + Quoted("--" + std::string(option->Name)) + " given more than once");
    parsed.m_options.emplace_back(std::string(option->Name), value.value_or(std::string()));
  }
  status = kExitOk;
  return parsed;
}

std::optional<std::int64_t> ParseNumber(std::string_view text, std::int64_t min, std::int64_t max) {
  std::int64_t n = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, n);
  if (text.empty() || ec != std::errc() || ptr != end || n < min || n > max) return std::nullopt;
  return n;
}

}  // namespace vessa::cli
