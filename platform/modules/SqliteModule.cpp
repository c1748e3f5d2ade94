// The SQLite module (vessa-sqlite.so): links SQLite and hands the program the functions
// of SqliteTable.h.
#include "platform/modules/SqliteTable.h"

// Hands out the address of one static table holding the layout version and pointers to the SQLite
// functions linked here. The initializer is positional, so its order must follow SqliteTable: step
// and stmt_readonly share a signature, and swapping them would still compile.
extern "C" __attribute__((visibility("default"))) const void* vessa_sqlite_table() {
  static const vessa::SqliteTable table{
      vessa::kSqliteTableVersion,
      &sqlite3_close_v2,
      &sqlite3_column_blob,
      &sqlite3_column_bytes,
      &sqlite3_column_count,
      &sqlite3_column_double,
      &sqlite3_column_int64,
      &sqlite3_column_name,
      &sqlite3_column_text,
      &sqlite3_column_type,
      &sqlite3_db_config,
      &sqlite3_errcode,
      &sqlite3_errmsg,
      &sqlite3_errstr,
      &sqlite3_exec,
      &sqlite3_extended_result_codes,
      &sqlite3_finalize,
      &sqlite3_free,
      &sqlite3_limit,
      &sqlite3_open_v2,
      &sqlite3_prepare_v2,
      &sqlite3_set_authorizer,
      &sqlite3_step,
      &sqlite3_stmt_readonly,
      &sqlite3_stricmp,
  };
  return &table;
}
