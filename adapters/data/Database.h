// The data-access layer: a read-only connection to an SQLite 3 database file that runs
// one query at a time into a forward-only Recordset.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "adapters/data/Recordset.h"

struct sqlite3;

namespace vessa {

/// A connection to one database file, opened read-only. Recordsets it opens share the
/// connection, so they stay usable after the Database object is gone.
class Database {
 public:
  /// Opens an existing file read-only (no URI names, no creation), with the engine's
  /// defences for untrusted files and SQL: defensive mode, query_only, an untrusted
  /// schema, no attached databases, no fts3_tokenizer or extension loading, and an
  /// authorizer that lets statements read and do nothing else. Raises a RuntimeError
  /// (adErrProvider) naming the file when it cannot be opened as a database.
  static Database OpenReadOnly(const std::string& path);

  /// Runs one SQL statement and returns the recordset on its first row (EOF and BOF
  /// both true when it has none). The text is compiled as it stands and never has
  /// values spliced into it; a second statement after the first is refused, and so is
  /// any statement that would do more than read ("not authorized"). Raises a
  /// RuntimeError (adErrProvider) with the engine's message when the text does not
  /// compile or its first row fails, run-time error 7 when the engine runs out of
  /// memory.
  Recordset OpenRecordset(std::u16string_view sql) const;
  Recordset OpenRecordset(std::string_view sqlUtf8) const;

 private:
  explicit Database(std::shared_ptr<sqlite3> db) : m_db(std::move(db)) {}

  std::shared_ptr<sqlite3> m_db;
};

}  // namespace vessa
