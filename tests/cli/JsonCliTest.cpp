// vessa-cli json: output forms, the error text on standard error, exit statuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/ScriptCliRunner.h"

namespace vessa {
namespace {

using test::RunCli;

const std::string kLenient = std::string(VESSA_TEST_DATA) + "/json/Lenient.json";

TEST(JsonCli, WritesTheTreeForm) {
  const auto r = RunCli({"json", "--tree", kLenient});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "object (2)\n"
            "  \"a\": array (6)\n"
            "    int 1\n"
            "    double 2.5\n"
            "    text \"x\"\n"
            "    bool true\n"
            "    bool false\n"
            "    null\n"
            "  \"b\": object (3)\n"
            "    \"c\": array (0)\n"
            "    \"d\\\\\": text \"\xC3\xA9\\u0001\\ud800\\u007f\\\\\"\n"
            "    \"e\": double 1e+21\n");
}

TEST(JsonCli, WritesCompactTextByDefault) {
  const char* expected =
      "{\"a\":[1,2.5,\"x\",true,false,null],\"b\":{\"c\":[],\"d\\\":\"\\u00E9\\u0001\\uD800\\u007F\\\\\","
      "\"e\":1e+21}}\n";
  EXPECT_EQ(RunCli({"json", kLenient}).out, expected);
  const auto r = RunCli({"json", "--compact", "-"}, "[1, 2]");
  EXPECT_EQ(r.out, "[1,2]\n");
  EXPECT_EQ(r.status, 0);
}

// Messages carry the place they are about: their own position when they give one,
// else where reading stopped.
TEST(JsonCli, ReportsParseProblemsWithTheirPlace) {
  struct Case {
    std::string input, out, err;
    int status;
  };
  const Case cases[] = {
      {"x", "", "<stdin>:1:1: Invalid JSON\n", 1},
      {"", "", "<stdin>:1:1: Invalid JSON\n", 1},
      {" \n\t", "", "<stdin>:2:2: Invalid JSON\n", 1},
      {"{\"a\":1", "{\"a\":,\"\":}\n", "<stdin>:1:7: Key already exists: \n", 1},
      {"[1,,2]", "[1]\n", "<stdin>:1:4: Type mismatch: ,2]\n", 1},
      {"{\"a\":\n  tru}", "{\"a\":false,\"tru}\":,\"\":}\n",
       "<stdin>:2:3: Invalid Boolean at position 9 : tru}\n<stdin>:2:7: Key already exists: \n", 1},
      // The parser's echo of the text shows control characters escaped.
      {"[1,,\x1b]2]", "[1]\n", "<stdin>:1:4: Type mismatch: ,\\x1b]2]\n", 1},
      // A leading byte order mark is dropped; bytes that are not UTF-8 become U+FFFD.
      {"\xEF\xBB\xBF[\"\xFF\"]", "[\"\\uFFFD\"]\n", "", 0},
  };
  for (const Case& c : cases) {
    const auto r = RunCli({"json"}, c.input);
    EXPECT_EQ(r.out, c.out) << c.input;
    EXPECT_EQ(r.err, c.err) << c.input;
    EXPECT_EQ(r.status, c.status) << c.input;
  }
  const auto tree = RunCli({"json", "--tree"}, "{\"a\":1");
  EXPECT_EQ(tree.out, "object (2)\n  \"a\": empty\n  \"\": empty\n");
  EXPECT_EQ(tree.status, 1);
  // A file's messages name the file.
  const std::string path = test::TempName("json") + ".json";
  std::ofstream(path) << "[1]\n\n  [1,,2]";
  EXPECT_EQ(RunCli({"json", path}).err, path + ":3:6: Type mismatch: ,2]\n");
  std::filesystem::remove(path);
}

// Values one after another (JSON lines, resolve --json output) are read as jq reads
// them, each written on its own line; reading stops after the first that has a fault.
TEST(JsonCli, ReadsValueAfterValue) {
  struct Case {
    std::vector<std::string> args;
    std::string input, out, err;
    int status;
  };
  const Case cases[] = {
      {{"json"}, "{\"a\":1}\n{\"a\":2}\n", "{\"a\":1}\n{\"a\":2}\n", "", 0},
      {{"json"}, "[1][2] {}\n\n// c\n[3]", "[1]\n[2]\n{}\n[3]\n", "", 0},
      {{"json", "--tree"}, "[1]\n{}", "array (1)\n  int 1\nobject (0)\n", "", 0},
      {{"json"}, "[1]\n[2,,3]\n[4]", "[1]\n[2]\n", "<stdin>:2:4: Type mismatch: ,3]\\x0a[4]\n", 1},
      {{"json"}, "[1] x [2]", "[1]\n", "<stdin>:1:5: Invalid JSON\n", 1},
      {{"json", "-"}, "{}\r\n{}\r\n", "{}\n{}\n", "", 0},
  };
  for (const Case& c : cases) {
    const auto r = RunCli(c.args, c.input);
    EXPECT_EQ(r.out, c.out) << c.input;
    EXPECT_EQ(r.err, c.err) << c.input;
    EXPECT_EQ(r.status, c.status) << c.input;
  }
}

TEST(JsonCli, UsageAndReadErrorsExitWithTwo) {
  for (auto args : {std::initializer_list<std::string>{"json", "--bogus"},
                    {"json", "--tree", "--compact"},
                    {"json", "a.json", "b.json"},
                    {"json", "/nonexistent/file.json"},
                    {"json", VESSA_TEST_DATA},
                    {"json", "/dev/zero"}}) {  // an input without end is refused at its bound
    const auto r = RunCli(args);
    EXPECT_EQ(r.status, 2) << *(args.begin() + 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err, "");
  }
  const auto help = RunCli({"json", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: vessa-cli json"), std::string::npos);
}

}  // namespace
}  // namespace vessa
