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

// A 2 KB script that sets x to "ab" and then doubles it the given number of times.
std::string Doubling(int times) {
  std::string script = "[{set: {name: 'x', value: 'ab'}}";
  for (int i = 0; i < times; ++i)
    script += ", {set: {name: 'x', value: [{get: {name: 'x'}}, {get: {name: 'x'}}]}}";
  return script + ", {get: {name: 'x'}}]";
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
       2,
       "vessa-cli script: cannot open '/nonexistent/vessa.json'"},
      {{"script", "a", "b"}, "", 2, "vessa-cli script: extra argument 'b'\n"},
      {{"script", "--bogus"}, "", 2, "vessa-cli script: unknown option '--bogus'\n"},
      // A text doubled 40 times would need terabytes: the interpreter runs out of memory
      // in the normal way instead of the program aborting.
      {{"script", "-"}, Doubling(40), 1, "vessa-cli script: run-time error 7: Out of memory\n"},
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

// Boxes quote the script's texts: a control character in them must not reach the
// terminal as it is, though line breaks of the box still break the line.
TEST_F(ScriptCli, DialogTextShowsControlCharactersEscaped) {
  const test::CliResult r = RunCli(
      {"script", "-"},
      "[{alert: {message: 'a\\u001b]0;owned\\u0007b\\r\\nc\\rd\\u009b', title: 't\\u001bx'}}, 'out\\u001b']");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "t\\x1bx: a\\x1b]0;owned\\x07b\nc\\x0dd\\u009b\n");
  EXPECT_EQ(r.out, "out\x1b") << "the script's output is its product, written as it is";
}

}  // namespace
}  // namespace vessa
