// Opening a database file read-only and compiling one query into a recordset.
#include "platform/Database.h"

#include <sqlite3.h>

#include "text/RuntimeError.h"
#include "text/Utf.h"

namespace vessa {

Database Database::OpenReadOnly(const std::string& path) {
  sqlite3* raw = nullptr;
  // The name is a file path and nothing else. The engine may be built to read names
  // that begin with "file:" as URIs (with options of their own); "./" keeps such a
  // name a relative path.
  const std::string name = path.starts_with("file:") ? "./" + path : path;
  const int rc = sqlite3_open_v2(name.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  std::shared_ptr<sqlite3> db(raw, [](sqlite3* p) { sqlite3_close_v2(p); });
  if (rc != SQLITE_OK)
    throw RuntimeError(adErrProvider, "cannot open database '" + path +
                                          "': " + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
  sqlite3_extended_result_codes(raw, 1);
  // Opening is lazy; reading the schema now tells a file that is no database at once.
  char* message = nullptr;
  if (sqlite3_exec(raw, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, &message) != SQLITE_OK) {
    std::string why = message ? message : sqlite3_errmsg(raw);
    sqlite3_free(message);
    throw RuntimeError(adErrProvider, "cannot open database '" + path + "': " + why);
  }
  return Database(std::move(db));
}

Recordset Database::OpenRecordset(std::u16string_view sql) const {
  return OpenRecordset(ToUtf8(sql));
}

Recordset Database::OpenRecordset(std::string_view sqlUtf8) const {
  sqlite3* db = m_db.get();
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  if (sqlUtf8.size() > static_cast<size_t>(INT32_MAX)) throw RuntimeError(err::OutOfMemory);
  if (sqlite3_prepare_v2(db, sqlUtf8.data(), static_cast<int>(sqlUtf8.size()), &stmt, &tail) != SQLITE_OK)
    throw RuntimeError(adErrProvider, sqlite3_errmsg(db));
  if (!stmt) throw RuntimeError(adErrProvider, "the query holds no statement");
  // Whatever follows the first statement must be blanks and comments alone.
  const char* end = sqlUtf8.data() + sqlUtf8.size();
  sqlite3_stmt* next = nullptr;
  const int rc = sqlite3_prepare_v2(db, tail, static_cast<int>(end - tail), &next, nullptr);
  if (rc != SQLITE_OK || next) {
    sqlite3_finalize(next);
    sqlite3_finalize(stmt);
    throw RuntimeError(adErrProvider, "the query must be a single statement");
  }
  try {
    return Recordset(m_db, stmt);
  } catch (...) {
    // The constructor did not take the statement over.
    sqlite3_finalize(stmt);
    throw;
  }
}

}  // namespace vessa
