// The program `vessa` as a user starts it: its own options parsed after Qt's, help and
// version without a display, usage errors with one line pointing to the help.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/ShellRun.h"

namespace {

using Outcome = vessa::test::ShellOutcome;

// Runs vessa with the arguments (each shell-quoted) and QT_QPA_PLATFORM as given.
Outcome Vessa(const std::vector<std::string>& args, const std::string& platform = "offscreen") {
  std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY";
  command += platform.empty() ? " -u QT_QPA_PLATFORM" : " QT_QPA_PLATFORM=" + platform;
  command += " XDG_CONFIG_HOME=/nonexistent-vessa-config '" VESSA_PROGRAM "'";
  for (const std::string& arg : args) command += " '" + arg + "'";
  command += " 2>&1";
  return vessa::test::RunShell(command);
}

TEST(VessaProgramTest, OptionsAndUsageErrors) {
  // A links file past the batch window's bound; sparse, so it costs no disk.
  const std::string big = ::testing::TempDir() + "vessa-big-links-" + std::to_string(::getpid());
  std::ofstream(big).close();
  std::filesystem::resize_file(big, (std::size_t{16} << 20) + 1);
  struct Case {
    std::vector<std::string> args;
    std::string platform;
    int status;
    std::string shows, hides;
  } cases[] = {
      {{"--help"}, "", 0, "--settings <FILE>", "first-paint-report"},
      {{"--help"}, "", 0, "--batch", "batch-report"},
      {{"-h"}, "", 0, "-platform", "first-paint-report"},
      {{"--version"}, "", 0, "vessa " VESSA_VERSION "\n", ""},
      // -v is --verbose, as in vessa-cli: diagnostics on standard error, not the version.
      {{"-v", "--demo", "--first-paint-report"},
       "offscreen",
       0,
       "vessa: settings from ",
       "vessa " VESSA_VERSION},
      {{"--verbose", "--demo", "--first-paint-report"}, "offscreen", 0, "vessa:   apiHost = 127.0.0.1:", ""},
      {{"extra"},
       "offscreen",
       2,
       "vessa: unexpected argument 'extra'\nTry 'vessa --help' for more information.\n",
       "Options:"},
      {{"--nosuch"}, "offscreen", 2, "Try 'vessa --help'", "Options:"},
      {{"--settings"}, "offscreen", 2, "Missing value after '--settings'", "Options:"},
      {{"--settings="}, "offscreen", 2, "--settings needs a file name", ""},
      // Qt's standard options are Qt's: accepted, not refused as unknown.
      {{"-platform", "offscreen", "-style", "Fusion", "-reverse", "--demo", "--first-paint-report"},
       "",
       0,
       "first-paint-realtime-ns",
       "Unknown option"},
      {{"--demo", "--settings=/nonexistent/settings.json", "--first-paint-report"},
       "offscreen",
       2,
       "vessa: /nonexistent/settings.json: cannot be read: No such file or directory",
       ""},
      // A settings file that cannot be read: without a display nobody could answer the
      // box, so the message goes to standard error and the status is 2, as for a script.
      {{"--settings", VESSA_TEST_DATA "/settings/UnterminatedString.json", "--first-paint-report"},
       "offscreen",
       2,
       "vessa: " VESSA_TEST_DATA "/settings/UnterminatedString.json:3:15: unterminated string\n",
       "first-paint-realtime-ns"},
      {{"--settings", VESSA_TEST_DATA "/settings/UnterminatedString.json", "--first-paint-report"},
       "minimal",
       2,
       "unterminated string",
       "first-paint-realtime-ns"},
      // A links file that cannot be read is refused as a settings file is, before any window.
      {{"--batch", "/nonexistent"},
       "offscreen",
       2,
       "vessa: /nonexistent: cannot be read: No such file or directory\n",
       ""},
      {{"--batch", "/dev/zero"},
       "offscreen",
       2,
       "vessa: /dev/zero: is not a regular file (a FIFO, a device or a socket)\n",
       ""},
      {{"--batch", "/"}, "offscreen", 2, "vessa: /: is a directory, not a links file\n", ""},
      {{"--batch", big}, "offscreen", 2, "vessa: " + big + ": is larger than 16 MiB\n", ""},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    Outcome run = Vessa(c.args, c.platform);
    EXPECT_EQ(run.status, c.status) << run.out;
    EXPECT_NE(run.out.find(c.shows), std::string::npos) << run.out;
    if (!c.hides.empty()) {
      EXPECT_EQ(run.out.find(c.hides), std::string::npos) << run.out;
    }
  }
  std::filesystem::remove(big);
}

}  // namespace
