// Opening a database file read-only and compiling one query into a recordset.
#include "adapters/data/Database.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "platform/files/FileRead.h"
#include "text/RuntimeError.h"
#include "text/Utf.h"

namespace vessa {

namespace {

// Pragmas that only report, whatever their argument (the argument names a table or an
// index).
constexpr std::string_view kReportPragmas[] = {
    "foreign_key_check", "foreign_key_list", "index_info", "index_list",  "index_xinfo",
    "integrity_check",   "quick_check",      "table_info", "table_xinfo",
};
// Pragmas that report without an argument and change a setting or the file with one.
constexpr std::string_view kSettingPragmas[] = {
    "application_id", "auto_vacuum", "data_version", "encoding",       "freelist_count",
    "journal_mode",   "page_count",  "page_size",    "schema_version", "user_version",
};

template <size_t N>
bool Listed(const std::string_view (&names)[N], const char* name) {
  if (!name) return false;
  const std::string_view n(name);
  return std::any_of(std::begin(names), std::end(names), [&](std::string_view listed) {
    return listed.size() == n.size() &&
           std::equal(listed.begin(), listed.end(), n.begin(), [](char a, char b) {
             return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
           });
  });
}

// Reading is all a statement may do: no writes, no ATTACH, no transactions, no
// pragma that changes anything, and no function that hands out or takes code pointers.
int AuthorizeReading(void*, int action, const char* arg1, const char* arg2, const char*, const char*) {
  switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_RECURSIVE: return SQLITE_OK;
    case SQLITE_FUNCTION:
      return sqlite3_stricmp(arg2, "fts3_tokenizer") && sqlite3_stricmp(arg2, "load_extension") ? SQLITE_OK
                                                                                                : SQLITE_DENY;
    case SQLITE_PRAGMA:
      if (Listed(kReportPragmas, arg1) || (!arg2 && Listed(kSettingPragmas, arg1))) return SQLITE_OK;
      return SQLITE_DENY;
    default: return SQLITE_DENY;
  }
}

[[noreturn]] void RaiseOpenFailure(const std::string& path, const std::string& why) {
  throw RuntimeError(adErrProvider, "cannot open database '" + path + "': " + why);
}

}  // namespace

Database Database::OpenReadOnly(const std::string& path) {
  // Opening a FIFO would wait for a writer, and a device or a folder is no database.
  if (std::string why; !IsRegularFile(path, why)) RaiseOpenFailure(path, why);
  sqlite3* raw = nullptr;
  // The name is a file path and nothing else. The engine may be built to read names
  // that begin with "file:" as URIs (with options of their own); "./" keeps such a
  // name a relative path.
  const std::string name = path.starts_with("file:") ? "./" + path : path;
  const int rc = sqlite3_open_v2(name.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  std::shared_ptr<sqlite3> db(raw, [](sqlite3* p) { sqlite3_close_v2(p); });
  if (rc == SQLITE_NOMEM) throw RuntimeError(err::OutOfMemory);
  if (rc != SQLITE_OK) RaiseOpenFailure(path, raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
  sqlite3_extended_result_codes(raw, 1);

  // The file and the SQL are outside input: the engine's own defences, before the
  // file is first read. Defensive mode keeps the schema and the file format out of
  // reach; an untrusted schema runs no function with side effects; the two-argument
  // fts3_tokenizer (which registers a code pointer) and extension loading are off.
  const struct {
    int option, value;
  } configs[] = {
      {SQLITE_DBCONFIG_DEFENSIVE, 1},
      {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
      {SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0},
      {SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0},
  };
  for (const auto& c : configs) {
    int now = -1;
    if (sqlite3_db_config(raw, c.option, c.value, &now) != SQLITE_OK || now != c.value)
      RaiseOpenFailure(path, "the engine refused a read-only setting");
  }
  sqlite3_limit(raw, SQLITE_LIMIT_ATTACHED, 0);
  char* message = nullptr;
  if (sqlite3_exec(raw, "PRAGMA query_only = 1", nullptr, nullptr, &message) != SQLITE_OK) {
    const std::string why = message ? message : sqlite3_errmsg(raw);
    sqlite3_free(message);
    RaiseOpenFailure(path, why);
  }
  // Opening is lazy; reading the schema now tells a file that is no database at once.
  if (sqlite3_exec(raw, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, &message) != SQLITE_OK) {
    const std::string why = message ? message : sqlite3_errmsg(raw);
    sqlite3_free(message);
    RaiseOpenFailure(path, why);
  }
  // From here on every statement is checked as it is compiled.
  sqlite3_set_authorizer(raw, AuthorizeReading, nullptr);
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
  const int rc = sqlite3_prepare_v2(db, sqlUtf8.data(), static_cast<int>(sqlUtf8.size()), &stmt, &tail);
  if ((rc & 0xff) == SQLITE_NOMEM) throw RuntimeError(err::OutOfMemory);
  if (rc != SQLITE_OK) throw RuntimeError(adErrProvider, sqlite3_errmsg(db));
  if (!stmt) throw RuntimeError(adErrProvider, "the query holds no statement");
  // Whatever follows the first statement must be blanks and comments alone.
  const char* end = sqlUtf8.data() + sqlUtf8.size();
  sqlite3_stmt* next = nullptr;
  const int nextRc = sqlite3_prepare_v2(db, tail, static_cast<int>(end - tail), &next, nullptr);
  if (nextRc != SQLITE_OK || next) {
    sqlite3_finalize(next);
    sqlite3_finalize(stmt);
    throw RuntimeError(adErrProvider, "the query must be a single statement");
  }
  // A statement the authorizer has no word for (VACUUM among them) still has to
  // leave every file as it is.
  if (!sqlite3_stmt_readonly(stmt)) {
    sqlite3_finalize(stmt);
    throw RuntimeError(adErrProvider, "not authorized");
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
