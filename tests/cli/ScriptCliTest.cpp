// vessa-cli script: output, dialogs on the terminal, errors and exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/cli/ScriptCliRunner.h"

namespace vessa {
namespace {

using test::RunCli;

class ScriptCli : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove(m_path); }
  const std::string& File(const std::string& text) {
    std::ofstream(m_path, std::ios::binary) << text;
    return m_path;
  }
  std::string m_path = ::testing::TempDir() + "vessa-script-" + std::to_string(::getpid()) + ".json";
};

constexpr const char* kAsk =
    "[{input: {prompt: 'Name?', title: 'Hi', default: 'bob'}}, '!', {alert: {message: 'done', title: 'T'}}]";

TEST_F(ScriptCli, RunsAFileAndAnswersInputFromStandardInput) {
  struct Case {
    const char* input;
    const char* output;
  } cases[] = {
      {"alice\n", "alice!"},
      {"alice\r\nrest\n", "alice!"},  // one line only
      {"\n", "bob!"},                 // an empty line takes the default
      {"", "!"},                      // end of input is a cancel
      {"z\xc3\xa9", "z\xc3\xa9!"},    // a last line without a line break
  };
  for (const Case& c : cases) {
    const test::CliResult r = RunCli({"script", File(kAsk)}, c.input);
    EXPECT_EQ(r.status, 0) << c.input;
    EXPECT_EQ(r.out, c.output) << c.input;
    EXPECT_EQ(r.err, "Hi: Name? [bob] \nT: done\n") << c.input;
  }
}

TEST_F(ScriptCli, ReadsTheScriptFromStandardInput) {
  // A byte-order mark is dropped; the text is UTF-8 both ways.
  const std::string script = "\xEF\xBB\xBF['\xe4\xb8\xad', {x: {a: '\xf0\x9f\x98\x80'}}]";
  for (const char* word : {"-", ""}) {
    const test::CliResult r = *word ? RunCli({"script", word}, script) : RunCli({"script"}, script);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\xe4\xb8\xad<%X(\xf0\x9f\x98\x80)%>");
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(ScriptCli, FailuresGoToStandardErrorWithAStatus) {
  struct Case {
    std::initializer_list<std::string> args;
    std::string input;
    int status;
    const char* err;
  } cases[] = {
      {{"script", "-"}, "[1]", 1, "vessa-cli script: run-time error 424: Object required"},
      {{"script", "-"}, "[{return: {}}]", 1, "vessa-cli script: run-time error 13: Type mismatch"},
      {{"script", "-"}, "x", 1, "Parser Error: Invalid JSON\n"},
      {{"script", "-"}, "[{'a' 'b'}]", 1, "Parser Error: Invalid Key at position 7 : a\n"},
      {{"script", "/nonexistent/vessa.json"},
       "",
       1,
       "vessa-cli script: cannot open '/nonexistent/vessa.json'"},
      {{"script", "a", "b"}, "", 2, "usage: vessa-cli script"},
      {{"script", "--bogus"}, "", 2, "usage: vessa-cli script"},
  };
  for (const Case& c : cases) {
    const test::CliResult r = RunCli(c.args, c.input);
    EXPECT_EQ(r.status, c.status) << c.input;
    EXPECT_EQ(r.out, "") << c.input;
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
  }
  const test::CliResult help = RunCli({"script", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: vessa-cli script", 0), 0u);
}

}  // namespace
}  // namespace vessa
