// The record export over real SQLite recordsets and over delimited texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <random>
#include <string>

#include "adapters/data/Database.h"
#include "adapters/data/RecordExport.h"
#include "json/JSON.h"
#include "tests/adapters/data/RecordsetFixture.h"
#include "tests/support/ErrorNumber.h"
#include "text/RuntimeError.h"
#include "text/Utf.h"

namespace vessa {
namespace {

using test::Blob;
using test::Param;
using test::TempDatabase;

// Each database test fills a fresh SQLite file, opens it read-only as a recordset and compares the
// exported text with a literal or with a reference built in the test. ExportRecordset returns the
// whole text, WriteRecordset hands the same bytes to a RecordSink in pieces. An export moves the
// cursor to the end, so a second full export needs a newly opened recordset. The delimited tests
// use no database and feed plain strings to ExportDelimitedRecords.
class ExportTest : public ::testing::Test {
 protected:
  // The Database is a temporary that ends with this statement, so the recordset has to keep the
  // connection alive itself. It reads over a second connection, so rows must be committed before
  // this call.
  Recordset Open(const char* sql) {
    return Database::OpenReadOnly(m_file.Path()).OpenRecordset(std::string_view(sql));
  }

  TempDatabase m_file;
};

TEST_F(ExportTest, WritesTheRecordShape) {
  m_file.Run("CREATE TABLE t (id INTEGER, name TEXT)");
  m_file.Run("INSERT INTO t VALUES (1, 'a'), (2, 'b')");
  Recordset rs = Open("SELECT id, name FROM t ORDER BY id");
  // Each value is quoted, the integer 1 too. The count stands after the records and is the number
  // of rows written.
  EXPECT_EQ(ExportRecordset(&rs),
            u"( {\"Records\": [\r\n"
            u"{\"id\":\"1\",\"name\":\"a\"},\r\n"
            u"{\"id\":\"2\",\"name\":\"b\"}\r\n"
            u"], \"RecordCount\":\"2\" } )");
  EXPECT_TRUE(rs.Eof());
}

TEST_F(ExportTest, NothingToExportIsNullAndAFailureIsEmpty) {
  m_file.Run("CREATE TABLE t (id INTEGER)");
  Recordset closed;
  // A closed recordset and an open one without rows both give null; a null pointer gives the empty
  // text, as a failure does.
  EXPECT_EQ(ExportRecordset(&closed), u"null");
  Recordset empty = Open("SELECT id FROM t");
  EXPECT_EQ(ExportRecordset(&empty), u"null");
  EXPECT_EQ(ExportRecordset(nullptr), u"");
  // The second row fails in the engine: the rows read before it are not returned.
  Recordset failing =
      Open("SELECT abs(x) AS v FROM (SELECT 1 AS x UNION ALL SELECT -9223372036854775807 - 1)");
  EXPECT_EQ(ExportRecordset(&failing), u"");
}

TEST_F(ExportTest, EscapesValuesButNotNames) {
  // Without a declared type the column has no affinity, so each bound value keeps its storage
  // class; a TEXT column would store -42 as text.
  m_file.Run("CREATE TABLE t (v)");
  m_file.Run("INSERT INTO t VALUES (?), (?), (?), (?), (?), (?), (?), (?)",
             {std::string("say \"hi\"\r\n{x}'\\/\t\x7f"), std::string("\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80"),
              nullptr, int64_t{-42}, int64_t{9007199254740993}, 0.1, -1.5e300, Blob{"\x01\xab"}});
  Recordset rs = Open("SELECT v AS \"a\"\"b\" FROM t ORDER BY rowid");
  EXPECT_EQ(ExportRecordset(&rs),
            u"( {\"Records\": [\r\n"
            u"{\"a\"b\":\"say \\\"hi\\\"\\r\\n\\u007Bx\\u007D\\'\\\\/\\t\x7f\"},\r\n"
            u"{\"a\"b\":\"\\u00E9\\u4E2D\\uD83D\\uDE00\"},\r\n"
            u"{\"a\"b\":\"\"},\r\n"
            u"{\"a\"b\":\"-42\"},\r\n"
            u"{\"a\"b\":\"9007199254740993\"},\r\n"
            u"{\"a\"b\":\"0.1\"},\r\n"
            u"{\"a\"b\":\"-1.5e+300\"},\r\n"
            u"{\"a\"b\":\"01ab\"}\r\n"
            u"], \"RecordCount\":\"8\" } )");
}

TEST_F(ExportTest, StartsAtTheCurrentRecord) {
  m_file.Run("CREATE TABLE t (id INTEGER)");
  m_file.Run("INSERT INTO t VALUES (1), (2), (3)");
  Recordset rs = Open("SELECT id FROM t ORDER BY id");
  rs.MoveNext();
  // The row already passed is neither written nor counted: ids 2 and 3 remain, so the count is 2.
  EXPECT_EQ(ExportRecordset(&rs),
            u"( {\"Records\": [\r\n{\"id\":\"2\"},\r\n{\"id\":\"3\"}\r\n], \"RecordCount\":\"2\" } )");
  // The first export left the cursor at Eof, which counts as nothing to export.
  EXPECT_EQ(ExportRecordset(&rs), u"null");
}

TEST_F(ExportTest, ReadsBackThroughTheParser) {
  const std::string nasty = "q\"s'b\\{}/\r\n\t\x01\xc3\xa9\xf0\x9f\x98\x80";
  m_file.Run("CREATE TABLE t (id INTEGER, note TEXT, empty)");
  m_file.Run("INSERT INTO t VALUES (?, ?, ?), (?, ?, ?)",
             {int64_t{7}, nasty, nullptr, int64_t{8}, "plain", 2.5});
  Recordset rs = Open("SELECT * FROM t ORDER BY id");
  // The parser has to accept the enclosing parentheses and the \' escape, neither of which is
  // strict JSON.
  const Value parsed = ParseJson(ExportRecordset(&rs));
  ASSERT_EQ(LastParseError(), u"");
  const Dictionary* root = parsed.AsDictionary();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->Item(u"RecordCount").AsText(), u"2");
  const Collection* records = root->Item(u"Records").AsCollection();
  ASSERT_NE(records, nullptr);
  ASSERT_EQ(records->Count(), 2);
  // Collection items count from 1, unlike the fields of a recordset.
  const Dictionary* first = records->Item(1).AsDictionary();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Keys(), (std::vector<std::u16string>{u"id", u"note", u"empty"}));
  EXPECT_EQ(first->Item(u"id").AsText(), u"7");
  EXPECT_EQ(first->Item(u"note").AsText(), ToUtf16(nasty));
  // Null comes back as empty text, so a reader cannot tell it from an empty string.
  EXPECT_EQ(first->Item(u"empty").AsText(), u"");
  EXPECT_EQ(records->Item(2).AsDictionary()->Item(u"empty").AsText(), u"2.5");
}

// Integers are written whole on both sides of the 32-bit bounds.
TEST_F(ExportTest, IntegersPastThirtyTwoBitsAreWrittenWhole) {
  // The bounds are widened to 64 bits before the step past them, since adding 1 to INT32_MAX as an
  // int would overflow.
  const int64_t values[] = {INT32_MAX, INT32_MIN, int64_t{INT32_MAX} + 1, int64_t{INT32_MIN} - 1,
                            INT64_MAX, INT64_MIN};
  m_file.Run("CREATE TABLE n (x INTEGER)");
  std::u16string expected = u"( {\"Records\": [\r\n";
  for (int64_t v : values) {
    m_file.Run("INSERT INTO n VALUES (?)", {v});
    // The first row is recognised by its value, which works only while the values are distinct.
    expected += (v == values[0] ? u"" : u",\r\n") + (u"{\"x\":\"" + ToUtf16(std::to_string(v)) + u"\"}");
  }
  expected += u"\r\n], \"RecordCount\":\"6\" } )";
  Recordset rs = Open("SELECT x FROM n ORDER BY rowid");
  EXPECT_EQ(ExportRecordset(&rs), expected);
}

// Keeps every piece the writer hands over.
struct PieceSink final : RecordSink {
  // The piece is copied, so nothing here depends on the view after the call returns.
  void Write(std::string_view utf8) override { pieces.emplace_back(utf8); }
  std::string Joined() const {
    std::string all;
    for (const std::string& p : pieces) all += p;
    return all;
  }
  std::vector<std::string> pieces;
};

// The text of one-column records the plain way: each value decoded whole, then escaped.
std::u16string ReferenceExport(const std::u16string& name, const std::vector<std::string>& values) {
  // This needs at least one value: for none it would build an empty record list, where the export
  // gives null.
  std::u16string out = u"( {\"Records\": [\r\n";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) out += u",\r\n";
    out += u"{\"" + name + u"\":\"" + EscapeRecordText(ToUtf16(values[i])) + u"\"}";
  }
  return out + u"\r\n], \"RecordCount\":\"" + ToUtf16(std::to_string(values.size())) + u"\" } )";
}

TEST_F(ExportTest, StreamedTextMatchesDecodingEachValueWhole) {
  // Non-ASCII text is escaped in runs of a bounded length: runs that cross that bound
  // at every byte offset, malformed and cut-off sequences, long runs of stray
  // continuation bytes, and seeded random bytes weighted to the high half.
  std::vector<std::string> values;
  for (const std::string unit : {"\xc3\xa9", "\xe4\xb8\xad", "\xf0\x9f\x98\x80", "\x80", "\xff"})
    for (size_t shift = 0; shift < 4; ++shift) {
      // Zero to three leading ASCII bytes shift the units, so a four-byte character meets a given
      // position at each of its offsets.
      std::string v(shift, 'a');
      while (v.size() < 700) v += unit;
      values.push_back(v);
      // Dropping the last byte cuts the final sequence short, and the quote right after it must
      // still be escaped.
      values.push_back(v.substr(0, v.size() - 1) + "\"x");
    }
  values.push_back(std::string(255, '\x80') + "\xe4\xb8\xad\xe4\xb8");
  // In order: an encoded surrogate, an overlong form, a code point above U+10FFFF, another
  // overlong form and an invalid lead byte, then characters that need escaping.
  values.push_back("\xed\xa0\x80\xe0\x80\xaf\xf4\x90\x80\x80\xc0\xaf\xf8{}'\\\n");
  // The fixed seed gives the same bytes in each run, so a failure can be repeated.
  std::mt19937 random(12345);
  for (int i = 0; i < 200; ++i) {
    std::string v(random() % 900, '\0');
    // Three bytes in four come from the high half. The low half includes zero, which survives
    // because the fixture binds text by length.
    for (char& c : v) c = static_cast<char>(random() % 4 ? 0x80 + random() % 128 : random() % 128);
    values.push_back(v);
  }
  m_file.Run("CREATE TABLE t (v TEXT)");
  // One transaction spares a commit for each of the 242 inserts: 40 shifted values, 2 by hand and
  // 200 random.
  m_file.Run("BEGIN");
  for (const std::string& v : values) m_file.Run("INSERT INTO t VALUES (?)", {v});
  m_file.Run("COMMIT");
  Recordset rs = Open("SELECT v AS \"v\xc3\xa9\" FROM t ORDER BY rowid");
  EXPECT_EQ(ExportRecordset(&rs), ReferenceExport(u"v\u00e9", values));
}

TEST_F(ExportTest, PiecesAreBoundedAndEndOnWholeCharacters) {
  // Long names of three- and four-byte characters, so pieces end inside them.
  std::string wide;
  for (int i = 0; i < 700; ++i) wide += "\xe4\xb8\xad";
  std::string astral;
  for (int i = 0; i < 500; ++i) astral += "\xf0\x9f\x98\x80";
  m_file.Run("CREATE TABLE t (b BLOB, n INTEGER)");
  m_file.Run("INSERT INTO t VALUES (?, 1)", {Blob{std::string(300000, '\xab')}});
  m_file.Run("BEGIN");
  // Spelling out Param for the null gives both arms of the conditional a common type.
  for (int64_t i = 0; i < 200; ++i)
    m_file.Run("INSERT INTO t VALUES (?, ?)", {i % 2 ? Param(nullptr) : Blob{"\x01"}, i});
  m_file.Run("COMMIT");
  Recordset rs =
      Open(("SELECT b AS \"" + wide + "\", n AS \"" + astral + "\" FROM t ORDER BY rowid").c_str());
  PieceSink sink;
  WriteRecordset(rs, sink);
  // The names take 2100 and 2000 bytes in each of 201 records and the large blob gives 600000 hex
  // digits. That is over 1.4 million bytes, at least 22 pieces of 64 KiB.
  EXPECT_GT(sink.pieces.size(), 10u);
  for (const std::string& piece : sink.pieces) {
    EXPECT_LE(piece.size(), 64u * 1024);
    // Decoding replaces a cut sequence with U+FFFD, so a piece that splits a character does not
    // survive the round trip.
    EXPECT_EQ(ToUtf8(ToUtf16(piece)), piece) << "a piece ends inside a character";
  }
  Recordset again =
      Open(("SELECT b AS \"" + wide + "\", n AS \"" + astral + "\" FROM t ORDER BY rowid").c_str());
  // Whole texts of a megabyte: compared without printing them.
  const std::string joined = sink.Joined();
  EXPECT_TRUE(joined == ToUtf8(ExportRecordset(&again)));
  EXPECT_TRUE(joined.starts_with("( {\"Records\": [\r\n{\"" + wide + "\":\"abab"));
}

TEST_F(ExportTest, WriterRaisesWhatTheExportSwallows) {
  using test::ErrorNumber;
  m_file.Run("CREATE TABLE t (id INTEGER)");
  m_file.Run("INSERT INTO t VALUES (1), (2)");
  struct NoMemory final : RecordSink {
    // The writer must turn the sink's bad_alloc into a RuntimeError with the out-of-memory number.
    void Write(std::string_view) override { throw std::bad_alloc(); }
  } noMemory;
  Recordset rs = Open("SELECT id FROM t");
  EXPECT_EQ(ErrorNumber([&] { WriteRecordset(rs, noMemory); }), err::OutOfMemory);

  PieceSink sink;
  Recordset failing =
      Open("SELECT abs(x) AS v FROM (SELECT 1 AS x UNION ALL SELECT -9223372036854775807 - 1)");
  EXPECT_EQ(ErrorNumber([&] { WriteRecordset(failing, sink); }), adErrProvider);
  Recordset closed;
  WriteRecordset(closed, sink);
  // Both runs share this sink, so exactly null also shows that the failing run handed over
  // nothing, though its first row could be read.
  EXPECT_EQ(sink.Joined(), "null");
}

TEST(ExportDelimited, SplitsRecordsAndFields) {
  // A bar parts records and a tilde parts alternating names and values. "a~1|" therefore ends in a
  // second, empty record, and "~" is one field with an empty name and value. As with recordsets,
  // values are escaped and names are not.
  struct Case {
    std::u16string text, records, count;
  } cases[] = {
      {u"a~1|b~2", u"{\"a\":\"1\"},\r\n{\"b\":\"2\"}", u"2"},
      {u"a~1|", u"{\"a\":\"1\"},\r\n{}", u"2"},
      {u"|", u"{},\r\n{}", u"2"},
      {u"~", u"{\"\":\"\"}", u"1"},
      {u"a~", u"{\"a\":\"\"}", u"1"},
      {u"id~1~na\"me~{x}\n", u"{\"id\":\"1\",\"na\"me\":\"\\u007Bx\\u007D\\n\"}", u"1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExportDelimitedRecords(c.text),
              u"( {\"Records\": [\r\n" + c.records + u"\r\n], \"RecordCount\":\"" + c.count + u"\" } )")
        << ToUtf8(c.text);
  // Empty text is no record at all, while a single bar makes two empty ones.
  EXPECT_EQ(ExportDelimitedRecords(u""), u"null");
}

TEST(ExportDelimited, OddPieceRaisesSubscriptOutOfRange) {
  // Each text has a record with an odd number of pieces: "a~1~b" has three, and "a~1~" too, since
  // its last tilde opens an empty name without a value. In "a~1|b" only the second record is odd.
  for (const char16_t* text : {u"a~1~b", u"a", u"a~1|b", u"a~1~"}) {
    try {
      ExportDelimitedRecords(text);
      ADD_FAILURE() << ToUtf8(text) << " exported";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.Number(), err::SubscriptOutOfRange) << ToUtf8(text);
    }
  }
}

}  // namespace
}  // namespace vessa
