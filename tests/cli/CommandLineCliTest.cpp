// The programs' shared command line: option forms, usage errors, help, versions, exit
// statuses, write errors, and what vessa-cli loads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/ScriptCliRunner.h"
#include "tests/support/ShellRun.h"

namespace vessa {
namespace {

using test::CliResult;
using test::RunCli;
using test::RunProgram;

const std::string kCommands[] = {"resolve", "json", "script", "export"};

std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

TEST(CommandLine, VersionComesFromTheProject) {
  const std::string version = VESSA_PROJECT_VERSION;
  std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--version"}, "vessa-cli " + version}};
  for (const std::string& c : kCommands)
    cases.push_back({{c, "--version"}, "vessa-cli " + c + " " + version});
  for (const auto& [args, expected] : cases) {
    const CliResult r = RunCli(args);
    EXPECT_EQ(r.status, 0) << expected;
    EXPECT_EQ(r.out, expected + "\n");
    EXPECT_EQ(r.err, "");
  }
  const CliResult standIn = RunProgram(test::StandInPath(), {"--version"});
  EXPECT_EQ(standIn.out, "vessa-standin " + version + "\n");
}

TEST(CommandLine, HelpGivesOneLinePerCommandAndEachCommandsOptions) {
  const CliResult top = RunCli({"--help"});
  EXPECT_EQ(top.status, 0);
  for (const std::string& c : kCommands) {
    SCOPED_TRACE(c);
    EXPECT_NE(top.out.find("\n  " + c + " "), std::string::npos) << top.out;
    const CliResult help = RunCli({"help", c});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, RunCli({c, "--help"}).out);
    EXPECT_EQ(help.out, RunCli({c, "-h"}).out);
    EXPECT_EQ(help.out.rfind("usage: vessa-cli " + c + " ", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("Exit status: 0 success; 1 "), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos);
  }
  EXPECT_EQ(RunCli({"help"}).out, top.out);
}

// A usage error names what was wrong on the first line and points to --help on the
// second, with status 2 and nothing on standard output.
TEST(CommandLine, UsageErrorsNameTheFaultAndPointToHelp) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, "vessa-cli: no command given"},
      {{"frobnicate"}, "vessa-cli: unknown command 'frobnicate'"},
      {{"--bogus"}, "vessa-cli: unknown option '--bogus'"},
      {{"help", "json", "x"}, "vessa-cli: help takes one command, not x"},
      {{"json", "--bogus"}, "vessa-cli json: unknown option '--bogus'"},
      {{"json", "-x"}, "vessa-cli json: unknown option '-x'"},
      {{"json", "--tree=yes"}, "vessa-cli json: option '--tree' takes no value"},
      {{"json", "--tree", "--compact"}, "vessa-cli json: --tree and --compact exclude each other"},
      {{"json", "a.json", "b.json"}, "vessa-cli json: extra argument 'b.json'"},
      {{"script", "a", "b"}, "vessa-cli script: extra argument 'b'"},
      {{"script", "--bogus"}, "vessa-cli script: unknown option '--bogus'"},
      {{"resolve", "--settings"}, "vessa-cli resolve: option '--settings' needs a value (FILE)"},
      {{"resolve", "--jobs"}, "vessa-cli resolve: option '--jobs' needs a value (N)"},
      {{"resolve", "--jobs=0", "x"}, "vessa-cli resolve: --jobs needs a number from 1 to 64"},
      {{"resolve", "-j65", "x"}, "vessa-cli resolve: --jobs needs a number from 1 to 64"},
      {{"resolve", "--jobs", "two", "x"}, "vessa-cli resolve: --jobs needs a number from 1 to 64"},
      {{"resolve", "--send", "4", "x"}, "vessa-cli resolve: --send needs a mirror number, 1, 2 or 3"},
      {{"resolve", "--api-host=a", "--api-host=b"},
       "vessa-cli resolve: option '--api-host' given more than once"},
      {{"resolve", "--json\x1b[2J"}, "vessa-cli resolve: unknown option '--json\\x1b[2J'"},
      {{"export"}, "vessa-cli export: give --db and --sql, or --delimited"},
      {{"export", "--db", "x.db"}, "vessa-cli export: --db and --sql go together"},
      {{"export", "--delimited", "a~1", "extra"}, "vessa-cli export: extra argument 'extra'"},
      {{"export", "--delimited"}, "vessa-cli export: option '--delimited' needs a value (TEXT)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const CliResult r = RunCli(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    const std::string program = c.message.substr(0, c.message.find(':'));
    EXPECT_EQ(r.err, c.message + "\nTry '" + program + " --help' for more information.\n");
  }
  struct StandInCase {
    std::vector<std::string> args;
    std::string message;
  } standIn[] = {
      {{"--port"}, "vessa-standin: option '--port' needs a value (N)"},
      {{"--port", "99999"}, "vessa-standin: --port needs a number from 0 to 65535"},
      {{"--fault=nope"}, "vessa-standin: unknown fault 'nope'"},
      {{"extra"}, "vessa-standin: extra argument 'extra'"},
  };
  for (const StandInCase& c : standIn) {
    const CliResult r = RunProgram(test::StandInPath(), c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(FirstLine(r.err), c.message);
  }
}

// Values attached with "=" or given as the next argument are the same; "--" ends the
// options, so what follows is data even when it looks like one.
TEST(CommandLine, OptionValuesTakeEitherFormAndDashDashEndsOptions) {
  const std::string file = test::TempName("dash") + ".json";
  std::ofstream(file) << "[1]";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"export", "--delimited=a~1"}, {"export", "--delimited", "a~1"}}) {
    const CliResult r = RunCli(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "( {\"Records\": [\r\n{\"a\":\"1\"}\r\n], \"RecordCount\":\"1\" } )");
  }
  EXPECT_EQ(RunCli({"json", "--", file}).out, "[1]\n");
  const CliResult dashed = RunCli({"json", "--", "--tree"});
  EXPECT_EQ(dashed.status, 2);
  EXPECT_EQ(dashed.err, "vessa-cli json: cannot open '--tree': No such file or directory\n");
  std::filesystem::remove(file);
}

// Every command checks that its output was written.
TEST(CommandLine, AFullOutputDeviceFailsEveryCommand) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
  } cases[] = {
      {{"json"}, "[1]"},
      {{"script"}, "['x']"},
      {{"export", "--delimited", "a~1"}, ""},
      {{"resolve", "--demo"}, ""},
      {{"resolve", "--demo", "--json"}, ""},
      {{"--help"}, ""},
      {{"json", "--version"}, ""},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  for (const std::string& c : kCommands) all.push_back({{c, "--help"}, ""});  // in both programs
  for (const Case& c : all) {
    // No user's settings file may leak in.
    const CliResult r = RunProgram(test::CliPath(), c.args,
                                   {c.input, {"XDG_CONFIG_HOME=/nonexistent/vessa-test"}, "/dev/full"});
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(": No space left on device\n"), std::string::npos) << r.err;
  }
}

// A reader that went away (`vessa-cli ... | head -1`) ends every command as it ends a
// filter: by SIGPIPE (or status 0), with nothing on standard error; also when the
// program starts with SIGPIPE ignored, and through the helper that runs resolve and
// export, where the stand-in service of --demo ignores SIGPIPE itself.
TEST(CommandLine, AClosedPipeEndsEveryCommandQuietly) {
  std::string links, many = "[1";
  for (int i = 0; i < 2000; ++i) links += "vessademo1\n";
  for (int i = 0; i < 100'000; ++i) many += ",1";
  many += "]";
  struct Case {
    std::vector<std::string> args;
    std::string input;
  } cases[] = {
      {{"json"}, "[1]"},
      {{"json", "--tree"}, many},
      {{"script"}, "['x']"},
      {{"export", "--delimited", "a~1"}, ""},
      {{"resolve", "--demo"}, links},
      {{"resolve", "--demo", "--json", "-j4"}, links},
      {{"--help"}, ""},
      {{"help", "resolve"}, ""},
      {{"export", "--version"}, ""},
  };
  for (const bool ignored : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "") + (ignored ? ", ignored" : ""));
      test::RunOptions options{c.input, {"XDG_CONFIG_HOME=/nonexistent/vessa-test"}, ""};
      options.ClosedPipe = true;
      options.IgnoreSigpipe = ignored;
      const CliResult r = RunProgram(test::CliPath(), c.args, options);
      EXPECT_TRUE(r.signal == SIGPIPE || r.status == 0) << "status " << r.status << ", signal " << r.signal;
      EXPECT_EQ(r.err, "");
    }
}

// Running out of memory is the system's run-time error 7 under the command's name, as
// its other run-time errors are.
TEST(CommandLine, RunningOutOfMemoryIsRunTimeErrorSevenOfTheCommand) {
#ifdef VESSA_SHADOW_SANITIZER
  GTEST_SKIP() << "the sanitizer reserves more address space than the limit";
#endif
  // Four million numbers: a few MiB of text, far more once parsed. They are one element
  // of the outer array, since json writes an outer array element by element.
  std::string many = "[[1";
  for (int i = 1; i < 4'000'000; ++i) many += ",1";
  many += "]]";
  for (const std::string command : {"json", "script"}) {
    const CliResult r = RunProgram(test::CliPath(), {command}, {many, {}, "", 64 << 10});
    EXPECT_EQ(r.status, 1) << command;
    EXPECT_EQ(r.err, "vessa-cli " + command + ": run-time error 7: Out of memory\n");
  }
}

// json and script run in vessa-cli itself, which must not pull in the network and
// database libraries that only resolve and export use.
TEST(CommandLine, TheFrontProgramLoadsNoNetworkOrDatabaseLibrary) {
  const CliResult r = RunProgram(test::CliPath(), {}, {"", {"LD_TRACE_LOADED_OBJECTS=1"}, ""});
  ASSERT_NE(r.out.find("libc.so"), std::string::npos) << r.out;
  for (const char* library : {"libcurl", "libsqlite3", "libssl", "libcrypto", "libgnutls", "libnghttp2"})
    EXPECT_EQ(r.out.find(library), std::string::npos) << library << " in\n" << r.out;
}

// Without /proc (an empty tmpfs over it in a mount namespace of its own), resolve and
// export must not run a vessa-cli-net that waits in the current folder.
TEST(CommandLine, WithoutProcTheHelperIsNeverTakenFromTheCurrentFolder) {
#ifdef VESSA_SHADOW_SANITIZER
  GTEST_SKIP() << "the sanitizer runtime reads its options and threads from /proc";
#endif
  if (test::RunShell("unshare -m sh -c 'mount -t tmpfs none /proc' 2>&1").status != 0)
    GTEST_SKIP() << "unshare -m with a tmpfs over /proc is not allowed here";
  namespace fs = std::filesystem;
  const fs::path dir = test::TempName("planted");
  fs::create_directories(dir);
  const fs::path planted = dir / "vessa-cli-net", marker = dir / "planted-ran";
  std::ofstream(planted) << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
  fs::permissions(planted, fs::perms::owner_all);
  for (const std::string command : {"resolve --demo", "export --help"}) {
    SCOPED_TRACE(command);
    const test::ShellOutcome r =
        test::RunShell("cd '" + dir.string() + "' && unshare -m sh -c 'mount -t tmpfs none " +
                       "/proc && exec " + test::CliPath() + " " + command + "' 2>&1");
    EXPECT_FALSE(fs::remove(marker)) << r.out;
    // Unless the helper is installed, vessa-cli says why it cannot run it.
    if (r.status != 0) {
      EXPECT_NE(r.out.find("cannot read /proc/self/exe to find vessa-cli-net"), std::string::npos) << r.out;
    }
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vessa
