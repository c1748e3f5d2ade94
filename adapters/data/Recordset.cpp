// The SQLite-backed recordset: stepping, the current record's fields, closing.
#include "adapters/data/Recordset.h"

#include <sqlite3.h>

#include <utility>

#include "text/Hex.h"
#include "text/RuntimeError.h"
#include "text/Utf.h"

namespace vessa {

// Runs one SQLite statement as a forward-only cursor and reads the current row's columns from it.
// Construction copies the column names and takes the first step, so a new recordset already stands
// on its first row or at its end; MoveNext repeats that step. Fields hold only a pointer to the
// recordset and an index, so their readers go back to the statement at each call, once the state
// has been checked. Closing leaves the same state as a default-made recordset.
Recordset::Recordset(std::shared_ptr<sqlite3> db, sqlite3_stmt* stmt) : m_db(std::move(db)), m_stmt(stmt) {
  const int count = sqlite3_column_count(m_stmt);
  m_names.reserve(count);
  for (int i = 0; i < count; ++i) {
    const char* name = sqlite3_column_name(m_stmt, i);
    if (!name) throw RuntimeError(err::OutOfMemory);
    m_names.push_back(ToUtf16(name));
  }
  Step();
  // The first step alone decides BOF: no rows gives true for both flags, a first row gives false
  // for both. Later steps change only m_eof.
  m_bof = m_eof;
}

// The source is left with a null statement and both flags true, so it counts as closed and its
// destructor finalizes nothing.
Recordset::Recordset(Recordset&& other) noexcept
    : m_db(std::move(other.m_db)),
      m_stmt(std::exchange(other.m_stmt, nullptr)),
      m_names(std::move(other.m_names)),
      m_lastError(std::move(other.m_lastError)),
      m_eof(std::exchange(other.m_eof, true)),
      m_bof(std::exchange(other.m_bof, true)) {}

Recordset& Recordset::operator=(Recordset&& other) noexcept {
  if (this != &other) {
    // Must come first: overwriting m_stmt would lose the only pointer to the statement held so
    // far.
    Close();
    m_db = std::move(other.m_db);
    m_stmt = std::exchange(other.m_stmt, nullptr);
    m_names = std::move(other.m_names);
    m_lastError = std::move(other.m_lastError);
    m_eof = std::exchange(other.m_eof, true);
    m_bof = std::exchange(other.m_bof, true);
  }
  return *this;
}

Recordset::~Recordset() {
  Close();
}

void Recordset::Close() noexcept {
  if (m_stmt) sqlite3_finalize(m_stmt);
  m_stmt = nullptr;
  // Let go only after the statement is finalized, since this may be the connection's last owner. A
  // second Close finds a null statement and has nothing to finalize.
  m_db.reset();
  m_names.clear();
  m_lastError.clear();
  m_eof = m_bof = true;
}

void Recordset::Step() {
  const int rc = sqlite3_step(m_stmt);
  if (rc == SQLITE_ROW) {
    m_eof = false;
  } else if (rc == SQLITE_DONE) {
    m_eof = true;
  } else {
    // The cursor cannot go on past a failed row; it stays open at its end.
    m_eof = true;
    // Copied at once, because a later call on the same connection can replace the engine's
    // message.
    m_lastError = sqlite3_errmsg(m_db.get());
    // Extended result codes keep the primary code in their low byte, hence the mask.
    if ((rc & 0xff) == SQLITE_NOMEM) throw RuntimeError(err::OutOfMemory);
    throw RuntimeError(adErrProvider, m_lastError);
  }
}

void Recordset::RequireOpen() const {
  if (!m_stmt) throw RuntimeError(adErrObjectClosed, "Operation is not allowed when the object is closed.");
}

void Recordset::RequireCurrent() const {
  RequireOpen();
  if (m_eof || m_bof)
    throw RuntimeError(adErrNoCurrentRecord,
                       "Either BOF or EOF is True, or the current record has been deleted. Requested "
                       "operation requires a current record.");
}

bool Recordset::Eof() const {
  RequireOpen();
  return m_eof;
}

bool Recordset::Bof() const {
  RequireOpen();
  return m_bof;
}

FieldCollection Recordset::Fields() const {
  RequireOpen();
  return FieldCollection(this);
}

void Recordset::MoveNext() {
  // Raising at EOF also keeps a finished statement from being stepped again, which SQLite would
  // run from its start.
  RequireCurrent();
  Step();
}

void WriteLowerHex(std::string_view bytes, char* out) noexcept {
  // The cast keeps bytes from 0x80 up from becoming negative where char is signed.
  for (const char c : bytes) out = WriteHex<2>(out, static_cast<unsigned char>(c), HexCase::Lower);
}

int32_t FieldCollection::Count() const {
  m_rs->RequireOpen();
  return static_cast<int32_t>(m_rs->m_names.size());
}

Field FieldCollection::Item(int32_t index) const {
  // A negative index is refused before the state is looked at; with any other index a closed
  // recordset raises adErrObjectClosed from Count.
  if (index < 0 || index >= Count())
    throw RuntimeError(
        adErrItemNotFound,
        "Item cannot be found in the collection corresponding to the requested name or ordinal.");
  return Field(m_rs, index);
}

const std::u16string& Field::Name() const {
  m_rs->RequireOpen();
  return m_rs->m_names[m_index];
}

FieldKind Field::Kind() const {
  m_rs->RequireCurrent();
  switch (sqlite3_column_type(m_rs->m_stmt, m_index)) {
    case SQLITE_INTEGER: return FieldKind::Integer;
    case SQLITE_FLOAT: return FieldKind::Real;
    case SQLITE_TEXT: return FieldKind::Text;
    case SQLITE_BLOB: return FieldKind::Blob;
    default: return FieldKind::Null;
  }
}

int64_t Field::Integer() const {
  m_rs->RequireCurrent();
  return sqlite3_column_int64(m_rs->m_stmt, m_index);
}

double Field::Real() const {
  m_rs->RequireCurrent();
  return sqlite3_column_double(m_rs->m_stmt, m_index);
}

vessa::Value Field::Value() const {
  switch (Kind()) {
    case FieldKind::Integer: {
      const int64_t v = Integer();
      // 2147483647 is the last value to become an Int32; 2147483648 becomes an Int64.
      if (v >= INT32_MIN && v <= INT32_MAX) return vessa::Value(static_cast<int32_t>(v));
      return vessa::Value::Int64(v);
    }
    case FieldKind::Real: return vessa::Value(Real());
    case FieldKind::Text: return vessa::Value(Text());
    case FieldKind::Blob: {
      const std::string_view bytes = Bytes();
      std::u16string hex;
      hex.reserve(bytes.size() * 2);
      char piece[4096];
      // Each round turns up to 2048 bytes into up to 4096 digits: a 5000-byte blob takes rounds of
      // 2048, 2048 and 904 bytes.
      for (size_t at = 0; at < bytes.size(); at += sizeof piece / 2) {
        const std::string_view part = bytes.substr(at, sizeof piece / 2);
        WriteLowerHex(part, piece);
        hex.append(piece, piece + part.size() * 2);
      }
      return vessa::Value(hex);
    }
    case FieldKind::Null: break;
  }
  return vessa::Value::Null();
}

std::u16string Field::Text() const {
  return ToUtf16(Bytes());
}

std::string_view Field::Bytes() const {
  m_rs->RequireCurrent();
  sqlite3_stmt* stmt = m_rs->m_stmt;
  // For a Text value this reads UTF-8; for a Blob the bytes as stored. Either way the
  // length comes after the pointer, as the engine requires.
  const void* data = sqlite3_column_type(stmt, m_index) == SQLITE_BLOB ? sqlite3_column_blob(stmt, m_index)
                                                                       : sqlite3_column_text(stmt, m_index);
  const int size = sqlite3_column_bytes(stmt, m_index);
  // A null pointer can mean NULL, an empty blob or a failed allocation; the connection's error
  // code tells the last one apart.
  if (!data) {
    if (sqlite3_errcode(m_rs->m_db.get()) == SQLITE_NOMEM) throw RuntimeError(err::OutOfMemory);
    return {};
  }
  // The view points into SQLite's own memory, so it must be used or copied before the next step or
  // Close.
  return {static_cast<const char*>(data), static_cast<size_t>(size)};
}

}  // namespace vessa
