// The SQLite functions of vessa-cli, which does not link SQLite: opening a database opens
// the SQLite module, and every call goes on to the function it hands over. json and
// script never open one, so they load no SQLite. A SQLite function used elsewhere in
// the code and missing here links SQLite itself again, which tests/platform/modules/
// reports.
#include <cstdarg>
#include <string>

#include "platform/modules/Module.h"
#include "platform/modules/SqliteTable.h"

namespace {

using vessa::SqliteTable;

const vessa::ModuleTable& Module() {
  static const vessa::ModuleTable module =
      vessa::LoadModuleTable("vessa-sqlite.so", "vessa_sqlite_table", vessa::kSqliteTableVersion);
  return module;
}

// Calls made with a connection or a statement: those exist only once the module is open.
const SqliteTable& Loaded() {
  return *static_cast<const SqliteTable*>(Module().Table);
}

}  // namespace

extern "C" {

// Without the module no connection opens, and the reason is the open's message.
int sqlite3_open_v2(const char* name, sqlite3** db, int flags, const char* vfs) {
  if (!Module().Table) {
    *db = nullptr;
    return SQLITE_CANTOPEN;
  }
  return Loaded().open_v2(name, db, flags, vfs);
}

const char* sqlite3_errstr(int rc) {
  if (Module().Table) return Loaded().errstr(rc);
  static const std::string why = "SQLite is not available: " + Module().Error;
  return why.c_str();
}

// The release functions take null as SQLite's own do.
int sqlite3_close_v2(sqlite3* db) {
  return db ? Loaded().close_v2(db) : SQLITE_OK;
}

void sqlite3_free(void* p) {
  if (p) Loaded().free(p);
}

int sqlite3_finalize(sqlite3_stmt* statement) {
  return statement ? Loaded().finalize(statement) : SQLITE_OK;
}

// The options that set a flag take an int and an int* for the flag's new state; the
// others are not used here and are refused.
int sqlite3_db_config(sqlite3* db, int op, ...) {
  if (op < SQLITE_DBCONFIG_ENABLE_FKEY) return SQLITE_MISUSE;
  va_list args;
  va_start(args, op);
  const int value = va_arg(args, int);
  int* now = va_arg(args, int*);
  va_end(args);
  return Loaded().db_config(db, op, value, now);
}

const void* sqlite3_column_blob(sqlite3_stmt* s, int column) {
  return Loaded().column_blob(s, column);
}

int sqlite3_column_bytes(sqlite3_stmt* s, int column) {
  return Loaded().column_bytes(s, column);
}

int sqlite3_column_count(sqlite3_stmt* s) {
  return Loaded().column_count(s);
}

double sqlite3_column_double(sqlite3_stmt* s, int column) {
  return Loaded().column_double(s, column);
}

sqlite3_int64 sqlite3_column_int64(sqlite3_stmt* s, int column) {
  return Loaded().column_int64(s, column);
}

const char* sqlite3_column_name(sqlite3_stmt* s, int column) {
  return Loaded().column_name(s, column);
}

const unsigned char* sqlite3_column_text(sqlite3_stmt* s, int column) {
  return Loaded().column_text(s, column);
}

int sqlite3_column_type(sqlite3_stmt* s, int column) {
  return Loaded().column_type(s, column);
}

int sqlite3_errcode(sqlite3* db) {
  return Loaded().errcode(db);
}

const char* sqlite3_errmsg(sqlite3* db) {
  return Loaded().errmsg(db);
}

int sqlite3_exec(sqlite3* db, const char* sql, int (*callback)(void*, int, char**, char**), void* context,
                 char** message) {
  return Loaded().exec(db, sql, callback, context, message);
}

int sqlite3_extended_result_codes(sqlite3* db, int on) {
  return Loaded().extended_result_codes(db, on);
}

int sqlite3_limit(sqlite3* db, int id, int value) {
  return Loaded().limit(db, id, value);
}

int sqlite3_prepare_v2(sqlite3* db, const char* sql, int bytes, sqlite3_stmt** statement, const char** tail) {
  return Loaded().prepare_v2(db, sql, bytes, statement, tail);
}

int sqlite3_set_authorizer(sqlite3* db,
                           int (*authorize)(void*, int, const char*, const char*, const char*, const char*),
                           void* context) {
  return Loaded().set_authorizer(db, authorize, context);
}

int sqlite3_step(sqlite3_stmt* s) {
  return Loaded().step(s);
}

int sqlite3_stmt_readonly(sqlite3_stmt* s) {
  return Loaded().stmt_readonly(s);
}

int sqlite3_stricmp(const char* a, const char* b) {
  return Loaded().stricmp(a, b);
}

}  // extern "C"
