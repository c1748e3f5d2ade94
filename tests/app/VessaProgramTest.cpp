// The program `vessa` as a user starts it: its own options parsed after Qt's, help and
// version without a display, usage errors with one line pointing to the help, and links
// handed to a vessa already running.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ShellRun.h"
#include "tests/support/StandIn.h"
#include "tests/support/XvfbServer.h"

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
       "vessa: 'extra' holds no share link or pick code\nTry 'vessa --help' for more information.\n",
       "Options:"},
      {{"--batch", "a", "b"}, "offscreen", 2, "vessa: unexpected argument 'b'\n", "Options:"},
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
      // The settings come first: a links file is not read with settings that cannot be.
      {{"--settings", VESSA_TEST_DATA "/settings/UnterminatedString.json", "--batch", "/nonexistent"},
       "offscreen",
       2,
       "unterminated string",
       "/nonexistent"},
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

// `vessa --batch FILE` asks the service of its settings for each link, from a file or
// standard input, also when Qt's own options are given (the links then start resolving
// only after Qt has started).
TEST(VessaProgramTest, BatchLinksResolveAgainstTheServiceOfTheSettings) {
  vessa::standin::Service service;
  ASSERT_TRUE(service.Start());
  const std::string dir = ::testing::TempDir() + "vessa-batch-run-" + std::to_string(::getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/settings.json") << "{ \"apiHost\": \"" << service.HostPort() << "\" }\n";
  std::ofstream(dir + "/links")
      << "http://share1.example.com/file/vessademo1\nvessademo2 unknown123\n请下载\n";
  const std::string settings = "--settings '" + dir + "/settings.json' ";
  for (const std::string& args : {settings + "--batch '" + dir + "/links'",
                                  "-platform offscreen " + settings + "--batch '" + dir + "/links'",
                                  settings + "--batch - <'" + dir + "/links'"}) {
    SCOPED_TRACE(args);
    const Outcome run = vessa::test::RunShell(
        "QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=/nonexistent-vessa-config '" VESSA_PROGRAM "' " + args +
        " --batch-report 2>&1");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("batch-rows 3\nbatch-failed 1\n"), std::string::npos) << run.out;
  }
  std::filesystem::remove_all(dir);
}

// vessa --configure with the dialog cancelled (Escape): status 1, and no file written.
TEST(VessaProgramTest, ConfigureCancelledExitsWithOne) {
  if (vessa::test::RunShell("command -v Xvfb && command -v xdotool").status != 0)
    GTEST_SKIP() << "needs Xvfb and xdotool";
  const vessa::test::XvfbServer x;
  ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
  const std::string dir = ::testing::TempDir() + "vessa-configure-" + std::to_string(::getpid());
  const std::string file = dir + "/settings.json";
  std::filesystem::remove_all(dir);
  const std::string command =
      "export DISPLAY=" + x.Display() +
      " XDG_CONFIG_HOME=/nonexistent-vessa-config; unset WAYLAND_DISPLAY QT_QPA_PLATFORM\n"
      "timeout 120 '" VESSA_PROGRAM "' --configure --settings '" +
      file +
      "' >/dev/null 2>&1 & pid=$!\n"
      "for i in $(seq 600); do\n"
      "  id=$(xdotool search --onlyvisible --name '^Vessa (设置|settings)$' 2>/dev/null | head -n 1)\n"
      "  [ -n \"$id\" ] && break; sleep 0.1\n"
      "done\n"
      "[ -n \"$id\" ] || { kill $pid; echo 'no dialog'; exit 9; }\n"
      "xdotool windowfocus --sync \"$id\" key Escape\n"
      "wait $pid; echo \"status $?\"\n";
  const Outcome run = vessa::test::RunShell("(\n" + command + ") 2>&1");
  EXPECT_EQ(run.out, "status 1\n");
  EXPECT_FALSE(std::filesystem::exists(file)) << "a cancelled dialog writes nothing";
}

// Polls until done() holds, for up to 30 seconds.
bool Eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done())
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return true;
}

// Sends raw bytes to a socket, as any program of the user may.
void SendRaw(const std::string& path, const std::string& bytes) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
    (void)!::write(fd, bytes.data(), bytes.size());
  ::close(fd);
}

// `vessa LINK` reads the link in its window; a second `vessa LINK…` hands its links to
// the window already running and ends: one link
// is read in that window, several go to its batch window. What reaches the socket from
// elsewhere is refused without harm.
TEST(VessaProgramTest, ASecondVessaHandsItsLinksToTheRunningOne) {
  vessa::standin::Service service;
  ASSERT_TRUE(service.Start());
  const std::string dir = ::testing::TempDir() + "vessa-instance-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  const std::string settings = dir + "/settings.json";
  std::ofstream(settings) << "{ \"apiHost\": \"" << service.HostPort() << "\" }\n";
  const std::string socket = dir + "/vessa-links";

  auto asked = [&](const std::string& code) {
    for (const auto& request : service.Requests())
      if (request.Target.find("pickcode=" + code + "&") != std::string::npos) return true;
    return false;
  };
  const pid_t first = ::fork();
  ASSERT_GE(first, 0);
  if (first == 0) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    ::setenv("XDG_STATE_HOME", dir.c_str(), 1);
    ::execl(VESSA_PROGRAM, VESSA_PROGRAM, "--settings", settings.c_str(),
            "share2.example.com/file/vessademo2", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(socket); }))
      << "the first vessa does not listen";

  auto second = [&](const std::string& links) {
    return vessa::test::RunShell("env -u DISPLAY QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR='" + dir +
                                 "' XDG_STATE_HOME='" + dir + "' '" + VESSA_PROGRAM "' --settings '" +
                                 settings + "' '" + links + "' 2>&1");
  };
  EXPECT_TRUE(Eventually([&] { return asked("vessademo2"); })) << "the first vessa did not read its link";
  Outcome one = second("请下载：http://share1.example.com/file/vessademo1。");
  EXPECT_EQ(one.status, 0) << one.out;
  EXPECT_TRUE(Eventually([&] { return asked("vessademo1"); })) << "the running window did not read the link";

  // A length past the bound, a text cut short, bytes that are no UTF-8: each connection is
  // dropped, and the window goes on taking links.
  SendRaw(socket, std::string("\xff\xff\xff\xff", 4) + "x");
  SendRaw(socket, std::string("\0\0\0\x40", 4) + "http://share1.example.com/file/");
  SendRaw(socket, std::string("\0\0\0\x03", 4) + "\xc3\x28\xff");
  service.ClearRequests();
  Outcome several = second("http://share1.example.com/file/vessademo2 vessademo1");
  EXPECT_EQ(several.status, 0) << several.out;
  EXPECT_TRUE(Eventually([&] { return asked("vessademo2") && asked("vessademo1"); }))
      << "the batch window of the running vessa did not read both links";
  EXPECT_EQ(::waitpid(first, nullptr, WNOHANG), 0) << "the first vessa ended";

  ::kill(first, SIGTERM);
  ::waitpid(first, nullptr, 0);
  std::filesystem::remove_all(dir);
}

// Starts vessa offscreen with the settings, its runtime and state folders, and its
// standard error in errFile; the process id.
pid_t StartWindow(const std::string& settings, const std::string& runtime, const std::string& state,
                  const std::string& errFile) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    if (!std::freopen(errFile.c_str(), "w", stderr)) ::_exit(126);
    ::execl(VESSA_PROGRAM, VESSA_PROGRAM, "--settings", settings.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Two windows that do not hand over to each other (each has its own runtime folder) but
// share the state folder: the second says it keeps no batch rows or downloads, so the two
// never write over each other's list or aria2 session; once the first has ended, a new
// one keeps them again.
TEST(VessaProgramTest, OneWindowAtATimeKeepsTheBatchRowsAndTheDownloads) {
  const std::string dir = ::testing::TempDir() + "vessa-state-lock-" + std::to_string(::getpid());
  std::filesystem::remove_all(dir);
  for (const char* sub : {"/a", "/b", "/c"}) std::filesystem::create_directories(dir + sub);
  const std::string settings = dir + "/settings.json";
  std::ofstream(settings) << "{ \"apiHost\": \"127.0.0.1:9\" }\n";
  const std::string kept = "keeps no batch rows or downloads";

  const pid_t first = StartWindow(settings, dir + "/a", dir, dir + "/a/err");
  ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(dir + "/a/vessa-links"); }))
      << "the first vessa does not run: " << FileText(dir + "/a/err");
  const pid_t second = StartWindow(settings, dir + "/b", dir, dir + "/b/err");
  EXPECT_TRUE(Eventually([&] { return FileText(dir + "/b/err").find(kept) != std::string::npos; }))
      << FileText(dir + "/b/err");
  ::kill(first, SIGTERM);
  ::waitpid(first, nullptr, 0);
  ::kill(second, SIGTERM);
  ::waitpid(second, nullptr, 0);
  EXPECT_EQ(FileText(dir + "/a/err").find(kept), std::string::npos) << FileText(dir + "/a/err");

  const pid_t third = StartWindow(settings, dir + "/c", dir, dir + "/c/err");
  EXPECT_TRUE(Eventually([&] { return std::filesystem::exists(dir + "/c/vessa-links"); }));
  ::kill(third, SIGTERM);
  ::waitpid(third, nullptr, 0);
  EXPECT_EQ(FileText(dir + "/c/err").find(kept), std::string::npos) << FileText(dir + "/c/err");
  std::filesystem::remove_all(dir);
}

}  // namespace
