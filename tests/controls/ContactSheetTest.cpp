// The developer program vessa-contactsheet: its usage, refused options, and the sheet.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/ShellRun.h"

namespace {

using Outcome = vessa::test::ShellOutcome;

// Runs the contact sheet program through the shell from inside a scratch directory, so that
// relative output names land there and the test can look for them afterwards. Standard error is
// merged into standard output, so one text holds both the usage and the refusals. The arguments go
// in unquoted and the shell splits them into words, while the directory is quoted.
Outcome Sheet(const std::string& args, const std::string& dir) {
  const std::string command = "cd '" + dir + "' && '" VESSA_CONTACTSHEET "' " + args + " 2>&1";
  return vessa::test::RunShell(command);
}

TEST(ContactSheetTest, UsageAndOptions) {
  const std::string dir = ::testing::TempDir() + "vessa-sheet-" + std::to_string(::getpid());
  ::mkdir(dir.c_str(), 0700);
  struct Case {
    std::string args;
    int status;
    std::string shows;
  } cases[] = {
      {"--help", 0, "usage: vessa-contactsheet OUTPUT.png"},
      {"-h", 0, "usage: vessa-contactsheet OUTPUT.png"},
      {"", 2, "the output file is missing"},
      {"--size 3 x.png", 2, "unknown option '--size'"},
      {"a.png b.png", 2, "one output file only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Outcome run = Sheet(c.args, dir);
    EXPECT_EQ(run.status, c.status) << run.out;
    EXPECT_NE(run.out.find(c.shows), std::string::npos) << run.out;
  }
  EXPECT_NE(::access((dir + "/--help").c_str(), F_OK), 0) << "no file named after an option";
  EXPECT_NE(::access((dir + "/button-looks.png").c_str(), F_OK), 0) << "nothing written without a name";

  // After -- a word with a leading dash is a file name, so this run must write -looks.png instead
  // of refusing it as an unknown option.
  Outcome run = Sheet("-- -looks.png", dir);
  EXPECT_EQ(run.status, 0) << run.out;
  QImage sheet(QString::fromStdString(dir + "/-looks.png"));
  EXPECT_FALSE(sheet.isNull());
  std::filesystem::remove_all(dir);
}

}  // namespace
