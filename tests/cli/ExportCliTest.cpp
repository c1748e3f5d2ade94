// vessa-cli export: a query's rows or a delimited text as records, and the failures.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/cli/ScriptCliRunner.h"
#include "tests/platform/RecordsetFixture.h"

namespace vessa {
namespace {

using test::RunCli;

class ExportCli : public ::testing::Test {
 protected:
  void SetUp() override {
    m_file.Run("CREATE TABLE t (id INTEGER, name TEXT)");
    m_file.Run("INSERT INTO t VALUES (?, ?), (?, ?)", {int64_t{1}, "a\xc3\xa9", int64_t{2}, nullptr});
  }
  test::TempDatabase m_file;
};

TEST_F(ExportCli, WritesTheRowsOfAQuery) {
  const test::CliResult r = RunCli({"export", "--db", m_file.Path(), "--sql", "SELECT * FROM t ORDER BY id"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(
      r.out,
      "( {\"Records\": [\r\n{\"id\":\"1\",\"name\":\"a\\u00E9\"},\r\n{\"id\":\"2\",\"name\":\"\"}\r\n], "
      "\"RecordCount\":\"2\" } )");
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
  const std::string missing = ::testing::TempDir() + "vessa-missing-" + std::to_string(::getpid()) + ".db";
  struct Case {
    std::initializer_list<std::string> args;
    int status;
    const char* err;
  } cases[] = {
      {{"export", "--delimited", "a~1~b"}, 1, "vessa-cli export: run-time error 9: Subscript out of range"},
      {{"export", "--db", missing, "--sql", "SELECT 1"}, 1, "vessa-cli export: cannot open database"},
      {{"export", "--db", db, "--sql", "DELETE FROM t"},
       1,
       "vessa-cli export: attempt to write a readonly database"},
      {{"export", "--db", db, "--sql", "SELECT 1; DELETE FROM t"},
       1,
       "vessa-cli export: the query must be a single"},
      {{"export", "--db", db, "--sql", "SELECT nope FROM t"}, 1, "vessa-cli export: no such column: nope"},
      {{"export", "--db", db, "--sql",
        "SELECT abs(x) FROM (SELECT 1 AS x UNION ALL SELECT -9223372036854775807 - 1)"},
       1,
       "vessa-cli export: the export failed: integer overflow"},
      {{"export"}, 2, "usage: vessa-cli export"},
      {{"export", "--db", db}, 2, "usage: vessa-cli export"},
      {{"export", "--sql", "SELECT 1"}, 2, "usage: vessa-cli export"},
      {{"export", "--db", db, "--sql", "SELECT 1", "--delimited", "a~1"}, 2, "usage: vessa-cli export"},
      {{"export", "--delimited", "a", "--delimited", "b"}, 2, "usage: vessa-cli export"},
      {{"export", "--delimited"}, 2, "usage: vessa-cli export"},
  };
  for (const Case& c : cases) {
    const test::CliResult r = RunCli(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(missing));
  // The refused statements changed nothing.
  EXPECT_EQ(RunCli({"export", "--db", db, "--sql", "SELECT count(*) AS n FROM t"}).out,
            "( {\"Records\": [\r\n{\"n\":\"2\"}\r\n], \"RecordCount\":\"1\" } )");
}

}  // namespace
}  // namespace vessa
