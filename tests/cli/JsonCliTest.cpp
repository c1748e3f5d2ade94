// vessa-cli json: output forms, the error text on standard error, exit statuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/InputText.h"
#include "cli/TerminalText.h"
#include "json/JSON.h"
#include "json/JSONReaders.h"
#include "tests/cli/ScriptCliRunner.h"
#include "text/RuntimeError.h"
#include "text/Utf.h"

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
  // C1 controls show escaped, as C0 ones do; other characters as they are.
  EXPECT_EQ(RunCli({"json", "--tree"}, "[\"\xC2\x85\xC2\x9F\xC2\xA0\xC2\x80\"]").out,
            "array (1)\n  text \"\\u0085\\u009f\xC2\xA0\\u0080\"\n");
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

// Messages carry the place the parser recorded them at.
TEST(JsonCli, ReportsParseProblemsWithTheirPlace) {
  struct Case {
    std::string input, out, err;
    int status;
  };
  const Case cases[] = {
      {"x", "", "<stdin>:1:1: Invalid JSON\n", 1},
      {"", "", "<stdin>:1:1: Invalid JSON\n", 1},
      {" \n\t", "", "<stdin>:2:2: Invalid JSON\n", 1},
      // A value that gave a message is not written.
      {"{\"a\":1", "", "<stdin>:1:7: Key already exists: \n", 1},
      {"[1,,2]", "", "<stdin>:1:4: Type mismatch: ,2]\n", 1},
      {"{\"a\":1,}", "", "<stdin>:1:9: Key already exists: \n", 1},
      {"[1,99999999999]", "", "<stdin>:1:15: Overflow: ]\n", 1},
      {"{\"a\":\n  tru}", "",
       "<stdin>:2:3: Invalid Boolean at position 9 : tru}\n<stdin>:2:7: Key already exists: \n", 1},
      // The parser's echo of the text shows control characters escaped.
      {"[1,,\x1b]2]", "", "<stdin>:1:4: Type mismatch: ,\\x1b]2]\n", 1},
      // A line break in the echo stays in the one line of its message, and text that
      // reads like a position places nothing.
      {"[1,,\r\n2]", "", "<stdin>:1:4: Type mismatch: ,\\x0d\\x0a2]\n", 1},
      {"[\n\n1x at position 1]", "", "<stdin>:3:2: Type mismatch: x at position 1]\n", 1},
      // A failure inside a value that reads on is placed where it was recorded.
      {"{\"a\": {\"b\": x},\n \"c\": 1}", "", "<stdin>:1:13: Type mismatch: b\n", 1},
      // A leading byte order mark is dropped; bytes that are not UTF-8 become U+FFFD.
      {"\xEF\xBB\xBF[\"\xFF\"]", "[\"\\uFFFD\"]\n", "", 0},
  };
  for (const Case& c : cases) {
    const auto r = RunCli({"json"}, c.input);
    EXPECT_EQ(r.out, c.out) << c.input;
    EXPECT_EQ(r.err, c.err) << c.input;
    EXPECT_EQ(r.status, c.status) << c.input;
  }
  // The tree shows what was read.
  const auto tree = RunCli({"json", "--tree"}, "{\"a\":1");
  EXPECT_EQ(tree.out, "object (2)\n  \"a\": empty\n  \"\": empty\n");
  EXPECT_EQ(tree.err, "<stdin>:1:7: Key already exists: \n");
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
      {{"json"}, "[1]\n[2,,3]\n[4]", "[1]\n", "<stdin>:2:4: Type mismatch: ,3]\\x0a[4]\n", 1},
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

// The command over the whole input converted to UTF-16, read value after value by the
// UTF-16 readers and written by the UTF-16 writer: what the bytes read in place must
// give, output, messages and status alike. Cut is set when the value with the message is
// an outermost array of an input of a MiB or more, which the command writes element by
// element and leaves cut off: its output is then a beginning of out.
struct Utf16Result : test::CliResult {
  bool Cut = false;
};
Utf16Result ThroughUtf16(std::string_view bytes, const std::string& name) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  const std::u16string text = ToUtf16(bytes);
  const bool streams = bytes.size() >= std::size_t{1} << 20;
  Utf16Result r;
  auto report = [&](std::u16string_view message, std::size_t place) {
    std::size_t line = 1, column = 1;
    for (std::size_t k = 0; k + 1 < place && k < text.size(); ++k)
      text[k] == u'\n' ? (++line, column = 1) : ++column;
    const bool cut = message.size() > 200;
    r.err += name + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " +
             cli::VisibleText(message.substr(0, 200)) + (cut ? "..." : "") + "\n";
  };
  bool any = false, clean = true;
  int32_t position = 1;
  try {
    for (;;) {
      jsonreaders::SkipBlanks(text, position);
      if (position > static_cast<int32_t>(text.size())) break;
      const char16_t first = text[position - 1];
      if (first != u'{' && first != u'[') {
        report(u"Invalid JSON", position);
        clean = false;
        break;
      }
      ClearLastParseError();
      const Value value = first == u'{' ? Value(jsonreaders::ReadObject(text, position))
                                        : Value(jsonreaders::ReadArray(text, position));
      any = true;
      if (LastParseError().empty() || (streams && first == u'[')) r.out += ToUtf8(ToJsonText(value)) + "\n";
      if (!LastParseError().empty()) {
        r.Cut = streams && first == u'[';
        for (const ParseMessage& m : LastParseMessages())
          report(std::u16string_view(LastParseError()).substr(m.offset, m.length), m.position);
        clean = false;
        break;
      }
    }
  } catch (const RuntimeError& e) {
    r.err += "vessa-cli json: run-time error " + std::to_string(e.Number()) + ": " +
             cli::VisibleText(e.Description()) + "\n";
    clean = false;
  }
  if (!any && clean) {
    report(u"Invalid JSON", position);
    clean = false;
  }
  r.status = clean ? 0 : 1;
  return r;
}

// The output of a value cut off (Utf16Result::Cut) is a beginning of what the reference
// wrote, without the line's end; any other output is the same.
void ExpectSameOutput(const std::string& got, const Utf16Result& want, const std::string& label) {
  if (!want.Cut) {
    EXPECT_EQ(got, want.out) << label;
    return;
  }
  EXPECT_LT(got.size(), want.out.size()) << label;
  EXPECT_EQ(want.out.substr(0, got.size()), got) << label;
  EXPECT_FALSE(got.ends_with("]\n")) << label;
}

void ExpectSameAsUtf16(const std::string& input, const std::string& label) {
  const Utf16Result want = ThroughUtf16(input, "<stdin>");
  const test::CliResult got = RunCli({"json", "--compact"}, input);
  ExpectSameOutput(got.out, want, label);
  EXPECT_EQ(got.err, want.err) << label;
  EXPECT_EQ(got.status, want.status) << label;
}

// Positions and quoted text count UTF-16 code units while the input is read as bytes:
// characters of two, three and four bytes (one a pair) before the faults, malformed
// bytes, several values, values cut off at the end, escapes that split a pair.
TEST(JsonCli, BytesReadInPlaceGiveWhatTheConvertedTextGives) {
  const std::string inputs[] = {
      "{\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\":\n [1,,\xF0\x9F\x98\x80]}",
      "[\"\xF0\x9F\x98\x80\xF0\x9F\x98\x80\"]\n{\"\xE4\xB8\xAD\": tru}",
      "[\"\xFF\xC3\"] [\xE2\x82] {\"a\":1}",
      "\xEF\xBB\xBF{\"k\":\"v\"}\r\n{\"k\":[1,2,\"\xE2\x82\xAC\"]}\r\n[3",
      "[1]\n[2]\n{\"a\":[{\"b\":nul",
      "[\"\xF0\x9F\x98\x80\", \"cut",
      "{\"a\":\"\\uD83D\\uDE00\\u12\xF0\x9F\x98\x80x\"}  [2",
      "{\"\xF0\x9F\x98\x80\":1,\"\xF0\x9F\x98\x80\":2}",
      "[1e999, 2]\n",
      "[12345678901] ",
      "[\xF0\x9F\x98\x80] \xF0\x9F\x98\x80",
      std::string(1200, '[') + "\xC3\xA9",
      "/* c */ [1, 2, 3,] // d\n[4",
      // Quoted text that reads as a message's position, here one inside a pair.
      "[\"\xF0\x9F\x98\x80\"] [1,, at position 4",
  };
  for (const std::string& input : inputs) ExpectSameAsUtf16(input, input.substr(0, 60));
}

// The corpus as it stands: two files read whole, one stopping at an integer beyond 32
// bits, each also as values one after another and as elements of an array, cut off in
// the middle.
TEST(JsonCli, CorpusThroughBytesAsThroughUtf16) {
  const std::string folder = VESSA_CORPUS;
  if (!std::filesystem::exists(folder + "/twitter.json")) GTEST_SKIP() << "no corpus at " << folder;
  for (const char* file : {"canada.json", "citm_catalog.json", "twitter.json"}) {
    std::ifstream in(folder + "/" + file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    ExpectSameAsUtf16(text, file);
    ExpectSameAsUtf16(text + "\n" + text.substr(0, text.size() / 3), std::string(file) + " then a cut copy");
    ExpectSameAsUtf16("[" + text + ",[1]," + text.substr(0, text.size() / 2),
                      std::string(file) + " in a cut array");
  }
}

// Inputs of several MiB, whose front is given back as it is read: messages recorded
// before those bytes went and after, and positions quoted from the text that lie
// before them, still find their places. The text is non-ASCII throughout, so a place
// counted over bytes given back would show; standard input is a file and a pipe (read
// into a buffer that grows).
TEST(JsonCli, PlacesStayThoseOfTheTextWhenTheInputIsGivenBack) {
  auto times = [](const std::string& text, int n) {
    std::string out;
    out.reserve(text.size() * n);
    for (int i = 0; i < n; ++i) out += text;
    return out;
  };
  const std::string record =
      "  {\"n\xC3\xA9\": \"\xE2\x82\xAC\xF0\x9F\x98\x80 caf\xC3\xA9\", \"v\": [1, 2.5, true]},\n";
  const std::string inputs[] = {
      // One array, handed on element by element: an invalid key and a quoted position
      // early, both kinds again after 2.6 MB, a message quoting the rest at the end.
      "[\n  {\"\xC3\xA9\" 1},\n  {\"x\": [99999999999, at position 17], \"b\": 2},\n" + times(record, 60000) +
          "  {\"y\": [99999999999, at position 40], \"b\": 2},\n  {\"\xE2\x82\xAC\" 2},\n" +
          times(record, 30000) + "  {\"a\": nul}\n]\n[1,,2]\n",
      // Values after values, the last two with faults.
      times("{\"k\xC3\xA9\": \"\xE2\x82\xAC\xE2\x82\xAC\", \"i\": [1, 2]}\n", 150000) +
          "{\"\xC3\xA9\" [1,, \xC3\xA9]}\n",
  };
  for (const std::string& input : inputs) {
    ASSERT_GT(input.size(), std::size_t{4} << 20);
    const Utf16Result want = ThroughUtf16(input, "<stdin>");
    ASSERT_NE(want.err, "");
    const test::CliResult fromFile = RunCli({"json"}, input);
    ExpectSameOutput(fromFile.out, want, "from a file");
    EXPECT_EQ(fromFile.err, want.err);
    EXPECT_EQ(fromFile.status, want.status);
    test::CliProcess fromPipe({"json"});
    fromPipe.Write(input);
    fromPipe.CloseInput();
    EXPECT_EQ(fromPipe.Wait(), want.status);
    ExpectSameOutput(fromPipe.ReadLines(0), want, "from a pipe");
    EXPECT_EQ(fromPipe.Errors(), want.err);
  }
}

std::size_t OpenDescriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// The reader closes a named input on every way out: read whole, unreadable, too large.
TEST(JsonCli, TheInputReaderClosesTheFileItOpened) {
  const std::string small = test::TempName("small.json"), large = test::TempName("sparse.json");
  std::ofstream(small) << "[1]";
  std::ofstream(large).close();
  std::filesystem::resize_file(large, std::uintmax_t{257} << 20);
  struct Case {
    std::string path;
    bool read;
  } cases[] = {{small, true}, {VESSA_TEST_DATA, false}, {large, false}, {"/nonexistent/x.json", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::size_t before = OpenDescriptors();
    std::string error;
    EXPECT_EQ(cli::ReadInputBuffer(c.path.c_str(), error).has_value(), c.read) << error;
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_EQ(cli::ReadInputText(c.path.c_str(), error).has_value(), c.read) << error;
    EXPECT_EQ(OpenDescriptors(), before);
  }
  std::filesystem::remove(small);
  std::filesystem::remove(large);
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
  // A file past the bound (sparse, so nothing is written) is refused before any of it
  // is read, with the bound in the message.
  const std::string large = test::TempName("large.json");
  std::ofstream(large).close();
  std::filesystem::resize_file(large, std::uintmax_t{257} << 20);
  const auto tooLarge = RunCli({"json", large});
  std::filesystem::remove(large);
  EXPECT_EQ(tooLarge.status, 2);
  EXPECT_NE(tooLarge.err.find("is larger than 256 MiB"), std::string::npos) << tooLarge.err;
  const auto help = RunCli({"json", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: vessa-cli json"), std::string::npos);
}

}  // namespace
}  // namespace vessa
