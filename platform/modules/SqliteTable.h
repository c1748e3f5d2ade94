// The SQLite functions the programs call, as the SQLite module hands them over.
#pragma once

#include <sqlite3.h>

namespace vessa {

/// Bump when a member is added, removed or retyped: the program refuses a module of
/// another layout.
inline constexpr int kSqliteTableVersion = 1;

struct SqliteTable {
  int Version;
  decltype(&sqlite3_close_v2) close_v2;
  decltype(&sqlite3_column_blob) column_blob;
  decltype(&sqlite3_column_bytes) column_bytes;
  decltype(&sqlite3_column_count) column_count;
  decltype(&sqlite3_column_double) column_double;
  decltype(&sqlite3_column_int64) column_int64;
  decltype(&sqlite3_column_name) column_name;
  decltype(&sqlite3_column_text) column_text;
  decltype(&sqlite3_column_type) column_type;
  decltype(&sqlite3_db_config) db_config;
  decltype(&sqlite3_errcode) errcode;
  decltype(&sqlite3_errmsg) errmsg;
  decltype(&sqlite3_errstr) errstr;
  decltype(&sqlite3_exec) exec;
  decltype(&sqlite3_extended_result_codes) extended_result_codes;
  decltype(&sqlite3_finalize) finalize;
  decltype(&sqlite3_free) free;
  decltype(&sqlite3_limit) limit;
  decltype(&sqlite3_open_v2) open_v2;
  decltype(&sqlite3_prepare_v2) prepare_v2;
  decltype(&sqlite3_set_authorizer) set_authorizer;
  decltype(&sqlite3_step) step;
  decltype(&sqlite3_stmt_readonly) stmt_readonly;
  decltype(&sqlite3_stricmp) stricmp;
};

}  // namespace vessa

/// The module's one entry point: its table, typed as every entry point is, so that the
/// loader calls it through the type it was defined with.
extern "C" const void* vessa_sqlite_table();
