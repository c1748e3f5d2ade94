// The SQLite data layer: opening read-only, the cursor's states, field values, failures.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "adapters/data/Database.h"
#include "adapters/data/Recordset.h"
#include "tests/adapters/data/RecordsetFixture.h"
#include "text/RuntimeError.h"
#include "text/Utf.h"

namespace vessa {
namespace {

using test::Blob;
using test::TempDatabase;

// Runs queries through Database and Recordset and checks the cursor's position, the field values
// and the number of the error each misuse raises. ErrorNumberOf gives 0 when nothing is raised and
// lets exceptions other than RuntimeError through. The fixture writes over its own connection,
// while the tests read the same file over a read-only one. The later tests turn to the SQL a
// connection refuses, the engine's memory limit and paths that cannot be opened.
template <class F>
int ErrorNumberOf(F&& f) {
  try {
    f();
  } catch (const RuntimeError& e) {
    return e.Number();
  }
  return 0;
}

class RecordsetTest : public ::testing::Test {
 protected:
  // The rows run from (1, row1) to (3, row3), and tests rely on both their number and their ids.
  void SetUp() override {
    m_file.Run("CREATE TABLE t (id INTEGER, name TEXT)");
    for (int64_t i = 1; i <= 3; ++i)
      m_file.Run("INSERT INTO t VALUES (?, ?)", {i, "row" + std::to_string(i)});
  }
  Recordset Open(const char* sql) {
    return Database::OpenReadOnly(m_file.Path()).OpenRecordset(std::string_view(sql));
  }

  TempDatabase m_file;
};

TEST_F(RecordsetTest, WalksEveryRowThenStandsAtEof) {
  // Doubled quotes inside the quoted alias stand for single ones, so the column's name is: the
  // "name".
  Recordset rs = Open("SELECT id, name AS \"the \"\"name\"\"\" FROM t ORDER BY id");
  ASSERT_EQ(rs.State(), adStateOpen);
  EXPECT_FALSE(rs.Bof());
  ASSERT_EQ(rs.Fields().Count(), 2);
  EXPECT_EQ(rs.Fields().Item(0).Name(), u"id");
  EXPECT_EQ(rs.Fields().Item(1).Name(), u"the \"name\"");
  std::u16string seen;
  int rows = 0;
  while (!rs.Eof()) {
    ++rows;
    // Ids start at 1 and are sorted, so the row counter doubles as the expected id.
    EXPECT_EQ(rs.Fields().Item(0).Integer(), rows);
    // Text is asked only of a text field; the integer id is shown as # instead.
    for (Field f : rs.Fields())
      seen += f.Name() + u"=" + (f.Kind() == FieldKind::Text ? f.Text() : u"#") + u";";
    rs.MoveNext();
  }
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(seen, u"id=#;the \"name\"=row1;id=#;the \"name\"=row2;id=#;the \"name\"=row3;");
  // Having walked past the last row does not set Bof; only a result without rows has both flags
  // set.
  EXPECT_FALSE(rs.Bof());
  EXPECT_EQ(ErrorNumberOf([&] { rs.MoveNext(); }), adErrNoCurrentRecord);
  // A field can still be fetched at Eof, and reading its value is what raises. Fields count from
  // 0, so index 2 is past the two columns and fails at the lookup with another number.
  EXPECT_EQ(ErrorNumberOf([&] { rs.Fields().Item(0).Integer(); }), adErrNoCurrentRecord);
  EXPECT_EQ(ErrorNumberOf([&] { rs.Fields().Item(2); }), adErrItemNotFound);
}

TEST_F(RecordsetTest, EmptyResultHasBothEofAndBof) {
  Recordset rs = Open("SELECT id FROM t WHERE id > 99");
  EXPECT_EQ(rs.State(), adStateOpen);
  EXPECT_TRUE(rs.Eof());
  EXPECT_TRUE(rs.Bof());
  // The columns are known from the statement, even when no row comes.
  EXPECT_EQ(rs.Fields().Count(), 1);
  EXPECT_EQ(ErrorNumberOf([&] { rs.MoveNext(); }), adErrNoCurrentRecord);
}

TEST_F(RecordsetTest, ClosedRecordsetRefusesReads) {
  Recordset never;
  // A recordset that was never opened is in the same state as one that was closed. State can be
  // read then, while Eof, Fields and MoveNext raise.
  EXPECT_EQ(never.State(), adStateClosed);
  Recordset rs = Open("SELECT id FROM t");
  rs.Close();
  EXPECT_EQ(rs.State(), adStateClosed);
  EXPECT_EQ(ErrorNumberOf([&] { rs.Eof(); }), adErrObjectClosed);
  EXPECT_EQ(ErrorNumberOf([&] { rs.Fields(); }), adErrObjectClosed);
  EXPECT_EQ(ErrorNumberOf([&] { rs.MoveNext(); }), adErrObjectClosed);
}

TEST_F(RecordsetTest, KeepsEveryStorageClass) {
  m_file.Run("CREATE TABLE v (x)");
  m_file.Run("INSERT INTO v VALUES (?), (?), (?), (?), (?)",
             {int64_t{9007199254740993}, 2.5, std::string("\xe4\xb8\xad\xff"), nullptr,
              Blob{std::string("a\0b", 3)}});
  Recordset rs = Open("SELECT x FROM v ORDER BY rowid");
  // The field is fetched once and reads whatever row is current, so it follows each MoveNext
  // below.
  const Field x = rs.Fields().Item(0);
  EXPECT_EQ(x.Kind(), FieldKind::Integer);
  EXPECT_EQ(x.Integer(), 9007199254740993);
  rs.MoveNext();
  EXPECT_EQ(x.Kind(), FieldKind::Real);
  EXPECT_EQ(x.Real(), 2.5);
  rs.MoveNext();
  EXPECT_EQ(x.Kind(), FieldKind::Text);
  // The stray byte FF decodes to U+FFFD, and the valid character before it is kept.
  EXPECT_EQ(x.Text(), u"\u4e2d\uFFFD");
  rs.MoveNext();
  EXPECT_EQ(x.Kind(), FieldKind::Null);
  rs.MoveNext();
  EXPECT_EQ(x.Kind(), FieldKind::Blob);
  // The explicit length matters on both sides, since a C string would end at the embedded zero.
  EXPECT_EQ(x.Bytes(), std::string_view("a\0b", 3));
}

TEST_F(RecordsetTest, ValuesBecomeTaggedValues) {
  m_file.Run("CREATE TABLE v (x)");
  m_file.Run("INSERT INTO v VALUES (?), (?), (?), (?), (?), (?), (?), (?), (?)",
             {int64_t{-2147483648}, int64_t{2147483647}, int64_t{2147483648}, int64_t{-2147483649}, 0.1,
              std::string("a\"b"), std::string(), nullptr, Blob{std::string("\x00\xff\x10", 3)}});
  Recordset rs = Open("SELECT x FROM v ORDER BY rowid");
  // Integers that fit 32 bits become Int32 and one step past either bound gives Int64: 2147483647
  // against 2147483648. An empty string stays Text and is distinct from Null. A blob becomes Text
  // in lower-case hex, so the bytes 00 FF 10 read 00ff10.
  struct Expect {
    Value::Kind kind;
    std::u16string text;
  } rows[] = {
      {Value::Kind::Int32, u"-2147483648"},
      {Value::Kind::Int32, u"2147483647"},
      {Value::Kind::Int64, u"2147483648"},
      {Value::Kind::Int64, u"-2147483649"},
      {Value::Kind::Double, u"0.1"},
      {Value::Kind::Text, u"a\"b"},
      {Value::Kind::Text, u""},
      {Value::Kind::Null, u""},
      {Value::Kind::Text, u"00ff10"},
  };
  for (const Expect& e : rows) {
    ASSERT_FALSE(rs.Eof());
    const Value v = rs.Fields().Item(0).Value();
    EXPECT_EQ(v.GetKind(), e.kind) << ToUtf8(e.text);
    // The text form is compared only for values that are not null, so the text in the Null row is
    // just a filler.
    if (!v.IsNull()) {
      EXPECT_EQ(TextForm(v), e.text);
    }
    rs.MoveNext();
  }
  EXPECT_TRUE(rs.Eof());
}

TEST_F(RecordsetTest, OutlivesItsDatabaseObject) {
  Recordset rs;
  {
    Database db = Database::OpenReadOnly(m_file.Path());
    // The database object ends with this block while the recordset lives on, so the recordset must
    // hold the connection. The query also goes through the UTF-16 overload.
    rs = db.OpenRecordset(u"SELECT count(*) FROM t");
  }
  EXPECT_EQ(rs.Fields().Item(0).Integer(), 3);
}

TEST_F(RecordsetTest, FailureOnALaterRowIsRaisedByMoveNext) {
  // abs() of the smallest integer overflows when the engine reaches that row.
  Recordset rs = Open("SELECT abs(x) FROM (SELECT 1 AS x UNION ALL SELECT -9223372036854775807 - 1)");
  // Opening already stands on the first row, so abs(1) is read here and the bad row is not reached
  // until MoveNext.
  EXPECT_EQ(rs.Fields().Item(0).Integer(), 1);
  EXPECT_EQ(rs.LastEngineError(), "");
  EXPECT_EQ(ErrorNumberOf([&] { rs.MoveNext(); }), adErrProvider);
  // A failure also ends at Eof, so a loop that tests Eof stops; the raised error and
  // LastEngineError tell it from a normal end.
  EXPECT_TRUE(rs.Eof());
  EXPECT_EQ(rs.LastEngineError(), "integer overflow");
}

TEST_F(RecordsetTest, RefusesWhatItCannotRun) {
  const std::string path = m_file.Path();
  // Empty text and a lone comment hold no statement, and a second statement is refused instead of
  // being ignored. The last query fails on its very first row, so the opening itself raises,
  // unlike a failure on a later row.
  struct Case {
    const char* sql;
  } cases[] = {
      {"SELEKT 1"},
      {""},
      {"-- only a comment"},
      {"SELECT 1; SELECT 2"},
      {"INSERT INTO t VALUES (4, 'x')"},
      {"SELECT abs(-9223372036854775807 - 1)"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorNumberOf([&] { Open(c.sql); }), adErrProvider) << c.sql;
  // A comment after the semicolon does not count as a second statement.
  EXPECT_EQ(Open("SELECT 1; -- trailing comment\n").State(), adStateOpen);
}

std::string Contents(const std::string& path) {
  // Binary mode keeps the bytes as they are, which the comparison before and after needs.
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The engine's message when the authorizer refuses, or the first words of it.
std::string RefusalOf(const Database& db, const std::string& sql) {
  // Three outcomes stay apart: the engine's message for a provider error, "error" with the number
  // for any other RuntimeError, and "ran" when the query opened.
  try {
    db.OpenRecordset(std::string_view(sql));
  } catch (const RuntimeError& e) {
    if (e.Number() == adErrProvider) return e.Description();
    return "error " + std::to_string(e.Number());
  }
  return "ran";
}

TEST_F(RecordsetTest, ReadsOnlyAndChangesNoFile) {
  // This gives REINDEX an index to work on.
  m_file.Run("CREATE INDEX by_name ON t (name)");
  // A view in the file does not get past the checks either.
  m_file.Run("CREATE VIEW leak AS SELECT fts3_tokenizer('simple') AS p");
  const std::string path = m_file.Path();
  const std::string copy = path + "-copy.db", attached = path + "-attached.db";
  // A file left from an earlier run would make the existence checks at the end fail.
  std::filesystem::remove(copy);
  std::filesystem::remove(attached);
  // Taken after the fixture's last write, so any later difference comes from the queries.
  const std::string before = Contents(path);
  // All cases share this one connection, so a setting that one of them managed to change would
  // still hold for the next.
  const Database db = Database::OpenReadOnly(path);
  // The expected text also shows which check refused: a refused function is named in the message,
  // a refused statement is not, and the view is stopped by a different check with its own wording.
  struct Case {
    std::string sql, refusal;
  } cases[] = {
      {"VACUUM INTO '" + copy + "'", "not authorized"},
      {"VACUUM", "not authorized"},
      {"ATTACH 'file:" + attached + "?mode=rwc' AS a", "not authorized"},
      {"ATTACH '" + path + "' AS a", "not authorized"},
      {"SELECT hex(fts3_tokenizer('simple'))", "not authorized to use function: fts3_tokenizer"},
      {"SELECT fts3_tokenizer('evil', x'0102030405060708')",
       "not authorized to use function: fts3_tokenizer"},
      {"SELECT * FROM leak", "unsafe use of fts3_tokenizer()"},
      {"SELECT load_extension('/tmp/x.so')", "not authorized to use function: load_extension"},
      {"INSERT INTO t VALUES (4, 'x')", "not authorized"},
      {"UPDATE t SET name = 'x'", "not authorized"},
      {"DELETE FROM t", "not authorized"},
      {"CREATE TABLE u (x)", "not authorized"},
      {"CREATE TEMP TABLE u (x)", "not authorized"},
      {"DROP TABLE t", "not authorized"},
      {"REINDEX", "not authorized"},
      {"ANALYZE", "not authorized"},
      {"BEGIN IMMEDIATE", "not authorized"},
      {"SAVEPOINT s", "not authorized"},
      {"PRAGMA query_only = 0", "not authorized"},
      {"PRAGMA user_version = 7", "not authorized"},
      {"PRAGMA journal_mode = DELETE", "not authorized"},
      {"PRAGMA writable_schema = 1", "not authorized"},
      // Each pragma that reports bare changes a setting with an argument, in either form.
      {"PRAGMA page_size = 8192", "not authorized"},
      {"PRAGMA page_size(8192)", "not authorized"},
      {"PRAGMA auto_vacuum = FULL", "not authorized"},
      {"PRAGMA application_id = 5", "not authorized"},
      {"PRAGMA schema_version = 99", "not authorized"},
      {"PRAGMA encoding = 'UTF-16le'", "not authorized"},
      {"PRAGMA main.page_size = 1024", "not authorized"},
  };
  for (const Case& c : cases) EXPECT_EQ(RefusalOf(db, c.sql), c.refusal) << c.sql;
  // Reading, the recursive form and pragmas that only report stay open to queries.
  for (const char* sql : {"SELECT count(*) FROM t", "PRAGMA table_info(t)", "PRAGMA USER_VERSION",
                          "PRAGMA page_size", "PRAGMA main.auto_vacuum", "PRAGMA schema_version",
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3) "
                          "SELECT i FROM n"})
    EXPECT_EQ(RefusalOf(db, sql), "ran") << sql;
  EXPECT_FALSE(std::filesystem::exists(copy));
  EXPECT_FALSE(std::filesystem::exists(attached));
  // The refusal messages alone would not show a write that happened anyway, so the whole file is
  // compared byte by byte.
  EXPECT_EQ(Contents(path), before);
}

TEST_F(RecordsetTest, EngineOutOfMemoryIsErrorSeven) {
  // A negative argument changes nothing and returns the current limit.
  const sqlite3_int64 previous = sqlite3_hard_heap_limit64(-1);
  // This leaves 8 MiB above what is in use now, far less than the 64000000 bytes the queries ask
  // for.
  sqlite3_hard_heap_limit64(sqlite3_memory_used() + (8 << 20));
  const Database db = Database::OpenReadOnly(m_file.Path());
  const int first = ErrorNumberOf([&] { db.OpenRecordset(std::string_view("SELECT randomblob(64000000)")); });
  // The first row is just 1, so opening succeeds and the memory runs out in MoveNext. The query
  // before it fails while opening, so both paths are covered.
  Recordset later = db.OpenRecordset(std::string_view("SELECT 1 UNION ALL SELECT randomblob(64000000)"));
  const int next = ErrorNumberOf([&] { later.MoveNext(); });
  // The limit holds for the whole process, so it is put back before the checks and later tests do
  // not inherit it.
  sqlite3_hard_heap_limit64(previous);
  EXPECT_EQ(first, err::OutOfMemory);
  EXPECT_EQ(next, err::OutOfMemory);
}

TEST(Database, OpenFailsOnMissingOrForeignFiles) {
  const std::string dir = ::testing::TempDir() + "vessa-" + std::to_string(::getpid());
  const std::string missing = dir + "-no-such.db";
  std::filesystem::remove(missing);
  EXPECT_EQ(ErrorNumberOf([&] { Database::OpenReadOnly(missing); }), adErrProvider);
  EXPECT_FALSE(std::filesystem::exists(missing)) << "read-only open must not create the file";

  // A "file:" name is a relative path, never a URI that reaches another file.
  TempDatabase real;
  EXPECT_EQ(ErrorNumberOf([&] { Database::OpenReadOnly("file:" + real.Path()); }), adErrProvider);
  EXPECT_EQ(ErrorNumberOf([&] { Database::OpenReadOnly("file:" + real.Path() + "?mode=rwc"); }),
            adErrProvider);

  // A FIFO would block the open until a writer came; folders and devices are refused
  // alike.
  const std::string fifo = dir + "-fifo.db";
  // mkfifo fails when the name exists, so a leftover from an earlier run has to go first.
  std::filesystem::remove(fifo);
#ifdef _WIN32
  const std::string odds[] = {::testing::TempDir()};  // no FIFOs, no device files
#else
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // One path of each kind: a FIFO, a folder and a character device.
  const std::string odds[] = {fifo, ::testing::TempDir(), "/dev/zero"};
#endif
  for (const std::string& odd : odds) {
    try {
      Database::OpenReadOnly(odd);
      ADD_FAILURE() << odd << " opened as a database";
    } catch (const RuntimeError& e) {
      // The full message is compared because it shows that the file's type was the reason, where
      // the error number alone would not.
      EXPECT_EQ(e.Description(), "cannot open database '" + odd + "': not a regular file");
    }
  }
  std::filesystem::remove(fifo);

  const std::string text = dir + "-not-a-db.txt";
  FILE* f = std::fopen(text.c_str(), "w");
  std::fputs("this is no database, only text long enough for a header ............................", f);
  std::fclose(f);
  try {
    // SQLite itself opens such a file without complaint and notices the wrong header only on the
    // first read, so OpenReadOnly has to read from the file to fail here.
    Database::OpenReadOnly(text);
    ADD_FAILURE() << "a text file opened as a database";
  } catch (const RuntimeError& e) {
    // Only the path is required in the message, so the engine's own wording may vary.
    EXPECT_NE(e.Description().find(text), std::string::npos) << e.Description();
  }
  std::filesystem::remove(text);
}

}  // namespace
}  // namespace vessa
