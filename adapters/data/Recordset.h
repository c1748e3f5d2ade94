// A forward-only recordset over one SQLite 3 statement: State, EOF, BOF, Fields with
// Name and Value, MoveNext, the operations the record export reads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "json/Value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vessa {

/// Recordset states.
enum ObjectStateEnum : int32_t {
  adStateClosed = 0,
  adStateOpen = 1,
};

/// Error numbers the data layer raises.
constexpr int adErrProvider = -2147467259;  ///< the engine failed; its message is the description
constexpr int adErrNoCurrentRecord = 3021;  ///< "Either BOF or EOF is True, ..."
constexpr int adErrItemNotFound = 3265;     ///< no field with that name or index
constexpr int adErrObjectClosed = 3704;     ///< "Operation is not allowed when the object is closed."

/// The text form of a blob: two lower-case hexadecimal digits per byte, written to out
/// (room for 2 * bytes.size() chars).
void WriteLowerHex(std::string_view bytes, char* out) noexcept;

/// The storage class of a field's value in the current record.
enum class FieldKind { Null, Integer, Real, Text, Blob };

class Recordset;

/// One field of the current record. A view into its recordset: valid while the
/// recordset lives, and it always reads the record that is current at the call.
class Field {
 public:
  /// The column name as the query gives it.
  const std::u16string& Name() const;
  FieldKind Kind() const;
  /// The current record's value as a tagged value: an integer as Int32 when it fits,
  /// else Int64; a real as Double; a text as Text; NULL as Null; a blob as the text of
  /// its bytes in lower-case hexadecimal. Raises adErrNoCurrentRecord when there is no
  /// current record.
  vessa::Value Value() const;
  /// Raw readers of the current record's value; each raises adErrNoCurrentRecord
  /// when there is no current record. An engine that runs out of memory reading a
  /// value raises run-time error 7.
  int64_t Integer() const;
  double Real() const;
  /// The text of a Text value (UTF-8 from the engine, malformed bytes as U+FFFD).
  std::u16string Text() const;
  /// The value's bytes as the engine stores them, without conversion.
  std::string_view Bytes() const;

 private:
  friend class FieldCollection;
  Field(const Recordset* rs, int32_t index) : m_rs(rs), m_index(index) {}

  const Recordset* m_rs;
  int32_t m_index;
};

/// The fields of the current record, in the order of the query's columns.
class FieldCollection {
 public:
  int32_t Count() const;
  /// The field at a 0-based index; adErrItemNotFound outside 0..Count-1.
  Field Item(int32_t index) const;

  class iterator {
   public:
    Field operator*() const { return Field(m_rs, m_index); }
    iterator& operator++() {
      ++m_index;
      return *this;
    }
    bool operator!=(const iterator& other) const { return m_index != other.m_index; }

   private:
    friend class FieldCollection;
    iterator(const Recordset* rs, int32_t index) : m_rs(rs), m_index(index) {}
    const Recordset* m_rs;
    int32_t m_index;
  };
  iterator begin() const { return iterator(m_rs, 0); }
  iterator end() const { return iterator(m_rs, Count()); }

 private:
  friend class Recordset;
  explicit FieldCollection(const Recordset* rs) : m_rs(rs) {}

  const Recordset* m_rs;
};

/// A forward-only, read-only cursor. A default-made recordset is closed. An open one
/// stands on its first row, or has EOF and BOF both true when the query gave none.
class Recordset {
 public:
  Recordset() = default;
  Recordset(Recordset&& other) noexcept;
  Recordset& operator=(Recordset&& other) noexcept;
  ~Recordset();

  int32_t State() const noexcept { return m_stmt ? adStateOpen : adStateClosed; }
  /// EOF: past the last record. Named Eof because EOF is a macro of the C library.
  bool Eof() const;
  /// BOF: before the first record; on a forward-only cursor only when there is none.
  bool Bof() const;
  FieldCollection Fields() const;
  /// Moves to the next record. Raises adErrNoCurrentRecord at EOF, adErrObjectClosed
  /// when closed, run-time error 7 when the engine runs out of memory on the next row,
  /// and adErrProvider when it fails there otherwise.
  void MoveNext();
  /// The engine's message for the latest failed row, empty when none failed.
  const std::string& LastEngineError() const noexcept { return m_lastError; }
  /// Releases the statement; the recordset is closed afterwards.
  void Close() noexcept;

 private:
  friend class Database;
  friend class Field;
  friend class FieldCollection;
  Recordset(std::shared_ptr<sqlite3> db, sqlite3_stmt* stmt);
  void Step();
  void RequireOpen() const;
  void RequireCurrent() const;

  std::shared_ptr<sqlite3> m_db;
  sqlite3_stmt* m_stmt = nullptr;
  std::vector<std::u16string> m_names;
  std::string m_lastError;
  bool m_eof = true;
  bool m_bof = true;
};

}  // namespace vessa
