// vessa-cli export: a query's rows or a delimited text as records, and the failures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "adapters/data/Database.h"
#include "adapters/data/RecordExport.h"
#include "tests/adapters/data/RecordsetFixture.h"
#include "tests/cli/ScriptCliRunner.h"
#include "text/Utf.h"

namespace vessa {
namespace {

using test::RunCli;

// Runs vessa-cli export and checks the three things a caller sees: exit status, standard output
// and standard error. Status 0 is success, 1 a failure in the query, the delimited text or the
// writing of output, and 2 bad arguments or a database that cannot be opened. Each test gets its
// own fixture and so its own database file, with the two-row table t already in it. Most tests use
// RunCli, which captures the output. Those that need a special output file or a memory limit go
// through RunExportInto.
class ExportCli : public ::testing::Test {
 protected:
  void SetUp() override {
    m_file.Run("CREATE TABLE t (id INTEGER, name TEXT)");
    m_file.Run("INSERT INTO t VALUES (?, ?), (?, ?)", {int64_t{1}, "a\xc3\xa9", int64_t{2}, nullptr});
  }
  test::TempDatabase m_file;
};

TEST_F(ExportCli, WritesTheRowsOfAQuery) {
  // The whole text is compared, so the query must fix the order of its rows.
  const test::CliResult r = RunCli({"export", "--db", m_file.Path(), "--sql", "SELECT * FROM t ORDER BY id"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // The record form has only strings: the integer 1 comes out as "1", and the count is quoted too.
  EXPECT_EQ(
      r.out,
      "( {\"Records\": [\r\n{\"id\":\"1\",\"name\":\"a\\u00E9\"},\r\n{\"id\":\"2\",\"name\":\"\"}\r\n], "
      "\"RecordCount\":\"2\" } )");
  // WHERE 0 matches no row. That is a success whose output is the bare word null, not a record
  // list of length 0. The options also come in another order than above.
  const test::CliResult none = RunCli({"export", "--sql", "SELECT * FROM t WHERE 0", "--db", m_file.Path()});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "null");
}

TEST_F(ExportCli, WritesADelimitedText) {
  const test::CliResult r = RunCli({"export", "--delimited", "a~1|b~{2}"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(
      r.out,
      "( {\"Records\": [\r\n{\"a\":\"1\"},\r\n{\"b\":\"\\u007B2\\u007D\"}\r\n], \"RecordCount\":\"2\" } )");
}

TEST_F(ExportCli, FailuresGoToStandardErrorWithAStatus) {
  const std::string db = m_file.Path();
  // The process id keeps test runs at the same time from sharing this path, which must not exist.
  const std::string missing = ::testing::TempDir() + "vessa-missing-" + std::to_string(::getpid()) + ".db";
  // A file that exists and can be read but holds JSON, so the failure comes from its content and
  // not from the file system.
  const std::string kNotADatabase = std::string(VESSA_TEST_DATA) + "/json/Lenient.json";
  // The args lists stay valid because their arrays live as long as cases does; a Case copied out
  // of this test would be left with a dangling list. The err text is the beginning of the expected
  // message, not always the whole of it.
  struct Case {
    std::initializer_list<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"export", "--delimited", "a~1~b"}, 1, "vessa-cli export: run-time error 9: Subscript out of range"},
      // A database that cannot be opened is an input file that cannot be read.
      {{"export", "--db", missing, "--sql", "SELECT 1"},
       2,
       "vessa-cli export: cannot open database '" + missing + "': No such file or directory\n"},
      {{"export", "--db", ::testing::TempDir(), "--sql", "SELECT 1"},
       2,
       "vessa-cli export: cannot open database"},
      {{"export", "--db", kNotADatabase, "--sql", "SELECT 1"},
       2,
       "vessa-cli export: cannot open database '" + kNotADatabase + "': file is not a database\n"},
      {{"export", "--db", db, "--sql", "DELETE FROM t"}, 1, "vessa-cli export: not authorized"},
      {{"export", "--db", db, "--sql", "VACUUM INTO '" + db + "-copy'"},
       1,
       "vessa-cli export: not authorized"},
      {{"export", "--db", db, "--sql", "ATTACH 'file:" + db + "-attached?mode=rwc' AS a"},
       1,
       "vessa-cli export: not authorized"},
      {{"export", "--db", db, "--sql", "SELECT fts3_tokenizer('simple')"},
       1,
       "vessa-cli export: not authorized to use function: fts3_tokenizer"},
      {{"export", "--db", "file:" + db + "?mode=rwc", "--sql", "SELECT 1"},
       2,
       "vessa-cli export: cannot open"},
      {{"export", "--db", db, "--sql", "SELECT 1; DELETE FROM t"},
       1,
       "vessa-cli export: the query must be a single"},
      {{"export", "--db", db, "--sql", "SELECT nope FROM t"}, 1, "vessa-cli export: no such column: nope"},
      {{"export", "--db", db, "--sql",
        "SELECT abs(x) FROM (SELECT 1 AS x UNION ALL SELECT -9223372036854775807 - 1)"},
       1,
       "vessa-cli export: output incomplete: integer overflow"},
      {{"export"}, 2, "vessa-cli export: give --db and --sql, or --delimited\n"},
      {{"export", "--db", db}, 2, "vessa-cli export: --db and --sql go together\n"},
      {{"export", "--sql", "SELECT 1"}, 2, "vessa-cli export: --db and --sql go together\n"},
      {{"export", "--db", db, "--sql", "SELECT 1", "--delimited", "a~1"},
       2,
       "vessa-cli export: --delimited excludes --db and --sql\n"},
      {{"export", "--delimited", "a", "--delimited", "b"},
       2,
       "vessa-cli export: option '--delimited' given more than once\n"},
      {{"export", "--delimited"}, 2, "vessa-cli export: option '--delimited' needs a value (TEXT)\n"},
      {{"export", "--delimited", "a~1", "extra"}, 2, "vessa-cli export: extra argument 'extra'\n"},
      {{"export", "--format", "xml", "--db", db, "--sql", "SELECT 1"},
       2,
       "vessa-cli export: --format must be record, json or jsonl\n"},
      {{"export", "--format", "jsonl", "--delimited", "a~1"},
       2,
       "vessa-cli export: --format jsonl needs --db and --sql\n"},
  };
  for (const Case& c : cases) {
    const test::CliResult r = RunCli(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    // This holds for the abs() case too: its first row succeeds and only the second overflows, yet
    // nothing may have reached standard output.
    EXPECT_EQ(r.out, "");
    // rfind with position 0 can match only at the start, so this is a prefix test. An expected
    // text that ends in a line break pins the whole first line; the others leave the rest of the
    // message open.
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
  }
  // SQLite creates a missing file when it opens one for writing, so a file here would mean the
  // open was not read-only.
  EXPECT_FALSE(std::filesystem::exists(missing));
  // The targets of VACUUM INTO and of ATTACH with mode=rwc, either of which would have made a new
  // file had it run.
  for (const char* made : {"-copy", "-attached"}) EXPECT_FALSE(std::filesystem::exists(db + made)) << made;
  // The refused statements changed nothing.
  EXPECT_EQ(RunCli({"export", "--db", db, "--sql", "SELECT count(*) AS n FROM t"}).out,
            "( {\"Records\": [\r\n{\"n\":\"2\"}\r\n], \"RecordCount\":\"1\" } )");
}

TEST_F(ExportCli, MessagesShowControlCharactersFromTheFile) {
  // A file whose schema names an object with terminal controls in its name.
  test::TempDatabase hostile;
  hostile.Run("CREATE TABLE t (x)");
  hostile.Run("PRAGMA writable_schema = ON");
  // The SQL stored for this entry cannot be parsed, so reading the schema fails with a message
  // that quotes the entry's name. The name starts with the escape sequence that sets a terminal's
  // title and goes on with U+009B and the characters listed below.
  hostile.Run("INSERT INTO sqlite_master VALUES ('table', ?, ?, 0, 'CREATE TABLE (((')",
              {"evil\x1b]0;owned\x07\xc2\x9b\xe2\x80\xae\xe2\x81\xa9\xe2\x80\x8d", "evil"});
  const test::CliResult r = RunCli({"export", "--db", hostile.Path(), "--sql", "SELECT 1"});
  EXPECT_EQ(r.status, 2);  // its schema cannot be read
  // Bidirectional controls (U+202E, U+2069) too; a zero-width joiner (U+200D) stays.
  EXPECT_NE(r.err.find("evil\\x1b]0;owned\\x07\\u009b\\u202e\\u2069\xe2\x80\x8d"), std::string::npos)
      << r.err;
  // The escaped forms are there, and the raw ESC and BEL bytes must not be there beside them.
  EXPECT_EQ(r.err.find_first_of("\x1b\x07"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.back(), '\n');
}

TEST_F(ExportCli, StreamsTheBytesOfExportRecordset) {
  // Enough rows, and values large enough, to take many pieces of output.
  m_file.Run("CREATE TABLE big (n INTEGER, r REAL, s TEXT, b BLOB, \"n\xc3\xa4me\" TEXT)");
  // One transaction around the 3000 inserts saves a commit for each of them.
  m_file.Run("BEGIN");
  // Row 0 is (-10000, 0.0, ..., empty blob, "'") and row 1 is (-2081, 0.37, ..., one byte, NULL).
  // Blob lengths cycle through 0 to 49, and each third row has a quote where the others have a
  // null. The text holds a quote, a line break, braces, a Chinese character and a malformed byte.
  for (int64_t i = 0; i < 3000; ++i)
    m_file.Run(
        "INSERT INTO big VALUES (?, ?, ?, ?, ?)",
        {i * 7919 - 10000, i * 0.37, "row \"" + std::to_string(i) + "\"\n{\xe4\xb8\xad}\xff",
         test::Blob{std::string(static_cast<size_t>(i % 50), '\x5a')}, i % 3 ? test::Param(nullptr) : "'"});
  m_file.Run("COMMIT");
  // Single values of 300,000 and 200,000 bytes, to cover a value that is large by itself and not
  // only many small ones.
  m_file.Run("INSERT INTO big VALUES (0, 1e300, ?, ?, 'end')",
             {std::string(300000, '\t'), test::Blob{std::string(200000, '\x01')}});
  const char* sql = "SELECT * FROM big ORDER BY rowid";
  const test::CliResult r = RunCli({"export", "--db", m_file.Path(), "--sql", sql});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  Recordset rs = Database::OpenReadOnly(m_file.Path()).OpenRecordset(std::string_view(sql));
  const std::string expected = ToUtf8(ExportRecordset(&rs));
  // Guards the test itself: a short export would match without showing anything about output in
  // pieces.
  EXPECT_GT(expected.size(), 1'000'000u);
  // EXPECT_TRUE and not EXPECT_EQ, so that a mismatch prints two sizes instead of megabytes of
  // text.
  EXPECT_TRUE(r.out == expected) << "vessa-cli wrote " << r.out.size() << " bytes, the export has "
                                 << expected.size();
}

TEST_F(ExportCli, AFailureAfterOutputHasGoneOutSaysTheOutputIsIncomplete) {
  // Rows enough to send pieces out before the last one overflows in the engine.
  const char* sql =
      "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 3000) "
      "SELECT n, CASE WHEN n < 3000 THEN hex(zeroblob(50)) ELSE abs(-9223372036854775807 - 1) END AS v FROM "
      "c";
  // Rows 1 to 2999 each carry 100 hex digits, about 300,000 characters in all. Row 3000 asks for
  // the absolute value of the smallest 64-bit integer, which has no positive counterpart in 64
  // bits.
  const test::CliResult r = RunCli({"export", "--db", m_file.Path(), "--sql", sql});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vessa-cli export: output incomplete: integer overflow\n");
  // More than 64 KiB went out before the failure, so this is the case of output already sent.
  EXPECT_GT(r.out.size(), 64u << 10);
  EXPECT_EQ(r.out.rfind("( {\"Records\": [\r\n{\"n\":\"1\",", 0), 0u);
  // The closing text is missing, so a reader of the output alone can also tell that it was cut
  // off.
  EXPECT_FALSE(r.out.ends_with("} )"));
}

// Runs vessa-cli export with standard output going to a given file and, when limitKiB
// is not 0, that address-space limit; standard error is returned.
test::CliResult RunExportInto(std::vector<std::string> args, const char* outPath, std::size_t limitKiB = 0) {
  // args is a copy, so the caller's vector keeps its contents and can still be used in failure
  // messages.
  args.insert(args.begin(), "export");
  return test::RunProgram(test::CliPath(), args, {"", {}, outPath, limitKiB});
}

TEST_F(ExportCli, OutputThatCannotBeWrittenFails) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--db", m_file.Path(), "--sql", "SELECT * FROM t"},
        std::vector<std::string>{"--delimited", "a~1"}}) {
    // /dev/full opens normally and fails each write with "no space". Output this short can wait in
    // a buffer until the end, so an error at the last flush has to count as well.
    const test::CliResult r = RunExportInto(args, "/dev/full");
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.err, "vessa-cli export: cannot write the output: No space left on device\n") << args[0];
  }
}

TEST_F(ExportCli, RunningOutOfMemoryIsErrorSevenNotAnAbort) {
#ifdef VESSA_SHADOW_SANITIZER
  GTEST_SKIP() << "the sanitizer reserves more address space than the limit";
#endif
  // The two queries differ in when memory runs out: at the first row, or after one row has been
  // read, where the message must add that the output is incomplete.
  struct Case {
    const char* sql;
    const char* err;
  } cases[] = {
      {"SELECT randomblob(600000000)", "vessa-cli export: run-time error 7: Out of memory\n"},
      {"SELECT 1 UNION ALL SELECT randomblob(600000000)",
       "vessa-cli export: output incomplete: run-time error 7: Out of memory\n"},
  };
  for (const Case& c : cases) {
    // 256 << 10 KiB is 256 MiB, well below the 600,000,000 bytes asked for. That size is still
    // under SQLite's default limit for one value, so it is the memory that fails and not the
    // length check.
    const test::CliResult r = RunExportInto({"--db", m_file.Path(), "--sql", c.sql}, "/dev/null", 256u << 10);
    EXPECT_EQ(r.status, 1) << c.sql;
    EXPECT_EQ(r.err, c.err) << c.sql;
  }
}

// --format json and jsonl read back by another JSON parser, with every storage class and
// the characters a writer must escape in values and in names.
TEST_F(ExportCli, JsonFormatsReadBackWithTypedValues) {
  // In SQL a doubled quote stands for one, so the first column's name is q"b\s, a line break, then
  // nä. Column z has no type, so its values keep the storage class they were bound with.
  m_file.Run("CREATE TABLE typed (\"q\"\"b\\s\nn\xc3\xa4\" INTEGER, r REAL, s TEXT, b BLOB, z)");
  // The NUL is added as a character of its own, because a C string would end there and lose the
  // rest.
  const std::string text =
      std::string("\"\\/\b\f\n\r\t\x01\x1f\x7f\xe4\xb8\xad\xf0\x9f\x98\x80 ") + '\0' + "end";
  // The length is given because the first byte is zero.
  const std::string blob("\x00\xff\x10\x80 z", 6);
  m_file.Run("INSERT INTO typed VALUES (?, ?, ?, ?, ?), (?, ?, ?, ?, ?), (?, ?, ?, ?, ?)",
             {INT64_MIN, 2.0, text, test::Blob{blob}, nullptr,    //
              INT64_MAX, -0.125, "", test::Blob{""}, int64_t{0},  //
              int64_t{-1}, 1e300, "a\xff\xc3(", test::Blob{"ab"}, 0.1});
  const std::string key = "q\"b\\s\nn\xc3\xa4";
  const char* sql = "SELECT * FROM typed ORDER BY rowid";
  const test::CliResult array = RunCli({"export", "--format", "json", "--db", m_file.Path(), "--sql", sql});
  // The format is joined with an equals sign here and is a separate argument above, so both
  // spellings are covered.
  const test::CliResult lines = RunCli({"export", "--format=jsonl", "--db", m_file.Path(), "--sql", sql});
  ASSERT_EQ(array.status, 0) << array.err;
  ASSERT_EQ(lines.status, 0) << lines.err;
  const nlohmann::json rows = nlohmann::json::parse(array.out);
  ASSERT_TRUE(rows.is_array());
  ASSERT_EQ(rows.size(), 3u);
  // Each line of jsonl is the same object as the array's element.
  std::size_t line = 0;
  // Splitting at each line break works only if breaks inside names and values are escaped; a raw
  // one would cut an object in two and fail the parse.
  for (std::size_t at = 0, end; (end = lines.out.find('\n', at)) != std::string::npos; at = end + 1, ++line)
    EXPECT_EQ(nlohmann::json::parse(lines.out.substr(at, end - at)), rows.at(line)) << line;
  // The loop visits only lines that end in a break, so the count shows that the last row has its
  // break too.
  EXPECT_EQ(line, 3u);
  EXPECT_EQ(lines.out.back(), '\n');

  const nlohmann::json& first = rows[0];
  EXPECT_EQ(first.size(), 5u);
  EXPECT_TRUE(first[key].is_number_integer());
  // The extremes of 64 bits show that integers do not pass through a double, which is exact only
  // up to 2^53.
  EXPECT_EQ(first[key].get<int64_t>(), INT64_MIN);
  EXPECT_TRUE(first["r"].is_number_float());  // 2.0 stays a real
  EXPECT_EQ(first["r"].get<double>(), 2.0);
  EXPECT_EQ(first["s"].get<std::string>(), text);
  // Blobs are written in base64: 00 FF 10 gives AP8Q and 80 20 7A gives gCB6.
  EXPECT_EQ(first["b"].get<std::string>(), "AP8QgCB6");
  EXPECT_TRUE(first["z"].is_null());
  EXPECT_EQ(rows[1][key].get<int64_t>(), INT64_MAX);
  EXPECT_EQ(rows[1]["r"].get<double>(), -0.125);
  // Empty text and an empty blob are empty strings, distinct from the null of the first row.
  EXPECT_EQ(rows[1]["s"], "");
  EXPECT_EQ(rows[1]["b"], "");
  EXPECT_TRUE(rows[1]["z"].is_number_integer());
  EXPECT_EQ(rows[2]["r"].get<double>(), 1e300);
  // FF cannot start a character, and C3 lacks the byte that must follow it, so each becomes one
  // replacement and the parenthesis survives.
  EXPECT_EQ(rows[2]["s"], "a\xef\xbf\xbd\xef\xbf\xbd(");  // malformed bytes as U+FFFD
  EXPECT_EQ(rows[2]["b"], "YWI=");
  EXPECT_EQ(rows[2]["z"].get<double>(), 0.1);

  // JSON has no infinity: written as the engine's own JSON writes it, a number that
  // reads back as infinite. No rows: an empty array, and no lines.
  const test::CliResult infinite = RunCli(
      {"export", "--format", "jsonl", "--db", m_file.Path(), "--sql", "SELECT 1e999 AS p, -1e999 AS m"});
  EXPECT_EQ(infinite.out, "{\"p\":9e999,\"m\":-9e999}\n");
  const std::string none = "SELECT * FROM typed WHERE 0";
  EXPECT_EQ(RunCli({"export", "--format", "json", "--db", m_file.Path(), "--sql", none}).out, "[]\n");
  EXPECT_EQ(RunCli({"export", "--format", "jsonl", "--db", m_file.Path(), "--sql", none}).out, "");
  // The default, and --format record, stay the record text.
  EXPECT_EQ(RunCli({"export", "--format", "record", "--db", m_file.Path(), "--sql", none}).out, "null");
}

// A million rows go out as they are read: under an address-space limit below the size
// of the output, which holding the rows would need.
TEST_F(ExportCli, JsonFormatsStreamAMillionRows) {
#ifdef VESSA_SHADOW_SANITIZER
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#endif
  // LIMIT ends the recursion. The padded text makes each row over 300 bytes, so a million rows
  // exceed the 256 MiB limit.
  const char* sql =
      "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c LIMIT 1000000) "
      "SELECT n, n * 0.5 AS r, printf('%300d', n) AS s, NULL AS z FROM c";
  const std::string out = test::TempName("rows") + ".jsonl";
  // jsonl has to come last: both runs write to the same path, and the lines counted below are
  // those of the second.
  for (const char* format : {"json", "jsonl"}) {
    const test::CliResult r =
        RunExportInto({"--format", format, "--db", m_file.Path(), "--sql", sql}, out.c_str(), 256u << 10);
    EXPECT_EQ(r.status, 0) << format << ": " << r.err;
    EXPECT_GT(std::filesystem::file_size(out), std::uintmax_t{320} << 20) << format;
  }
  std::ifstream lines(out);
  // Each line read is swapped into last, so after the loop last holds the final row although
  // getline has failed once more on line.
  std::string line, last;
  std::size_t count = 0;
  while (std::getline(lines, line)) ++count, last.swap(line);
  EXPECT_EQ(count, 1'000'000u);
  EXPECT_EQ(nlohmann::json::parse(last)["n"], 1'000'000);
  std::filesystem::remove(out);
}

}  // namespace
}  // namespace vessa
