// The programs that take a library from its module on first use: their start loads none
// of it, and a program whose module is missing ends the use with a clear message.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ShellRun.h"

namespace vessa {
namespace {

namespace fs = std::filesystem;

struct Program {
  const char* Path;
  std::vector<const char*> NotAtStart;  ///< libraries the start must not load
};

const Program kPrograms[] = {
    // The launcher links no Qt, so the modules opened later bind against a short scope.
    {VESSA_WINDOW, {"libQt6", "libcurl"}},
    {VESSA_WINDOW_MODULE,
     {"libcurl", "libnghttp2", "libgnutls", "libssh2", "libldap", "libgssapi", "librtmp"}},
    {VESSA_CLI, {"libsqlite3"}},
};

TEST(OnDemand, TheStartLoadsNoneOfTheModulesLibraries) {
  for (const Program& p : kPrograms) {
    if (!*p.Path) continue;  // built without the window
    SCOPED_TRACE(p.Path);
    const std::string path = p.Path;
    // A module's libraries as its opening loads them (ldd), a program's as its start does.
    const test::ShellOutcome r = test::RunShell(
        path.ends_with(".so") ? "ldd '" + path + "'" : "LD_TRACE_LOADED_OBJECTS=1 '" + path + "'");
    ASSERT_NE(r.out.find("libc.so"), std::string::npos) << r.out;
    for (const char* library : p.NotAtStart) EXPECT_EQ(r.out.find(library), std::string::npos) << library;
  }
}

// The window opens its query session as it loads, and the session must not open the
// curl module: the first paint comes before any module.
TEST(OnDemand, TheWindowPaintsBeforeItOpensAModule) {
  if (!*VESSA_WINDOW) GTEST_SKIP() << "built without the window";
  const test::ShellOutcome r =
      test::RunShell(std::string("LD_DEBUG=files QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=/nonexistent '") +
                     VESSA_WINDOW + "' --first-paint-report 2>&1");
  ASSERT_NE(r.out.find("first-paint-realtime-ns"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("vessa-curl.so"), std::string::npos) << "the curl module was opened";
  EXPECT_EQ(r.out.find("vessa-demo.so"), std::string::npos) << "the demo module was opened";
}

// A copy of the program in a folder of its own, with the named modules of its folder:
// none else beside it, none where the package installs them.
std::string Alone(const char* program, const std::vector<std::string>& modules) {
  const fs::path dir = fs::temp_directory_path() / ("vessa-alone-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path from = fs::path(program);
  for (const std::string& module : modules) fs::copy_file(from.parent_path() / module, dir / module);
  fs::copy_file(from, dir / from.filename());
  return (dir / from.filename()).string();
}

struct Missing {
  const char* Program;
  std::vector<std::string> Modules;   ///< the modules that are there
  std::string Command;                ///< PROGRAM stands for the copy
  int Status;                         ///< the exit status
  std::vector<std::string> Expected;  ///< each in the output
};

TEST(OnDemand, AMissingModuleEndsTheUseWithAClearMessage) {
  const fs::path db = fs::temp_directory_path() / ("vessa-alone-" + std::to_string(::getpid()) + ".db");
  ASSERT_EQ(test::RunShell("sqlite3 '" + db.string() + "' 'CREATE TABLE t (a)' 2>&1").status, 0);
  const std::string window = "QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=/nonexistent PROGRAM --demo";
  const std::vector<Missing> cases = {
      {VESSA_CLI,
       {},
       "PROGRAM export --db '" + db.string() + "' --sql 'SELECT 1'",
       2,
       {"vessa-cli export: cannot open database '" + db.string() +
        "': SQLite is not available: vessa-sqlite.so is neither beside "}},
      // The row fails as when the service cannot be reached, and the window goes on.
      {VESSA_WINDOW,
       {"vessa-window.so", "vessa-demo.so"},
       "printf 'vessademo1\\n' | " + window + " --batch - --batch-report",
       0,
       {"vessa: the network is not available: vessa-curl.so is neither beside ", "batch-failed 1"}},
      {VESSA_WINDOW,
       {"vessa-window.so", "vessa-curl.so"},
       window + " --batch - --batch-report </dev/null",
       1,
       {"vessa: vessa-demo.so is neither beside "}},
      // Without the window module the launcher has nothing to run.
      {VESSA_WINDOW,
       {"vessa-curl.so", "vessa-demo.so"},
       "PROGRAM --version",
       1,
       {"vessa: vessa-window.so is neither beside "}},
  };
  for (const Missing& c : cases) {
    if (!*c.Program) continue;
    SCOPED_TRACE(c.Command);
    const std::string copy = Alone(c.Program, c.Modules);
    std::string command = c.Command;
    command.replace(command.find("PROGRAM"), 7, "'" + copy + "'");
    const test::ShellOutcome r = test::RunShell(command + " 2>&1");
    EXPECT_EQ(r.status, c.Status) << r.out;
    for (const std::string& expected : c.Expected)
      EXPECT_NE(r.out.find(expected), std::string::npos) << r.out;
    fs::remove_all(fs::path(copy).parent_path());
  }
  fs::remove(db);
}

}  // namespace
}  // namespace vessa
