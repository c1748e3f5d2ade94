// Reading the inputs of the commands that resolve links.
#include "cli/LinkInput.h"

#include <cstdio>

#include "cli/CommandLine.h"
#include "cli/TerminalText.h"

namespace vessa::cli {

namespace {

// One byte of standard input without the stream's lock: only the input thread reads it.
int NextInputByte() {
#ifdef _WIN32
  return _getc_nolock(stdin);
#else
  return getc_unlocked(stdin);
#endif
}

}  // namespace

std::optional<Settings> CommandSettings(const char* program, const std::optional<std::string>& settingsPath,
                                        const std::optional<std::string>& apiHost, int& status,
                                        std::string* from) {
  const std::string prefix = std::string(program) + ": ";
  SettingsResult loaded =
      settingsPath ? LoadSettings(*settingsPath, true) : LoadSettings(DefaultSettingsPath(), false);
  for (const std::string& w : loaded.Warnings) WriteAll(stderr, prefix + VisibleText(w) + "\n");
  if (!loaded.Ok) {
    WriteAll(stderr, prefix + VisibleText(loaded.Error) + "\n");
    status = kExitUsage;
    return std::nullopt;
  }
  if (from) *from = loaded.Path;
  Settings settings = loaded.Values;
  if (apiHost) {
    if (CheckApiHost(ToUtf16(*apiHost)) != SettingsProblem::None) {
      status = UsageError(program, "--api-host must be host or host:port (port 1 to 65535)");
      return std::nullopt;
    }
    settings.ApiHost = ToUtf16(*apiHost);
  }
  return settings;
}

// Reads one line of standard input without its line break; false at the end of input.
// A line longer than kMaxLineBytes is read to its end and comes back empty, too long set.
bool ReadLine(std::string& line, bool& tooLong) {
  line.clear();
  tooLong = false;
  int c;
  while ((c = NextInputByte()) != EOF && c != '\n') {
    if (line.size() < kMaxLineBytes)
      line.push_back(static_cast<char>(c));
    else
      tooLong = true;
  }
  if (c == EOF && line.empty() && !tooLong) return false;
  if (tooLong) line.clear();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

}  // namespace vessa::cli
