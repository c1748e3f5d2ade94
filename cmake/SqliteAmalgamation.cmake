# SQLite for a cross-build: no SQLite for Windows comes packaged, so its amalgamation
# (sqlite3.c and sqlite3.h, which tools/test-windows takes from a registry package at
# set-up) is built as a static library with this compiler. The folders' find_package(SQLite3)
# then finds it as SQLite::SQLite3.
set(VESSA_SQLITE_AMALGAMATION "" CACHE PATH "A folder holding SQLite's sqlite3.c and sqlite3.h")
if(NOT EXISTS "${VESSA_SQLITE_AMALGAMATION}/sqlite3.c")
  message(STATUS "VESSA_SQLITE_AMALGAMATION holds no sqlite3.c: the database layer is left out")
  return()
endif()
add_library(vessa_sqlite STATIC ${VESSA_SQLITE_AMALGAMATION}/sqlite3.c)
target_include_directories(vessa_sqlite SYSTEM PUBLIC ${VESSA_SQLITE_AMALGAMATION})
# The features and limits of Debian's library, so that a query runs alike on both (and
# what the database layer refuses is there to refuse).
target_compile_definitions(vessa_sqlite PRIVATE
  SQLITE_THREADSAFE=1 SQLITE_USE_URI=1 SQLITE_SECURE_DELETE SQLITE_SOUNDEX SQLITE_LIKE_DOESNT_MATCH_BLOBS
  SQLITE_ENABLE_COLUMN_METADATA SQLITE_ENABLE_DBSTAT_VTAB SQLITE_ENABLE_FTS3 SQLITE_ENABLE_FTS3_PARENTHESIS
  SQLITE_ENABLE_FTS3_TOKENIZER SQLITE_ENABLE_FTS4 SQLITE_ENABLE_FTS5 SQLITE_ENABLE_MATH_FUNCTIONS
  SQLITE_ENABLE_RTREE SQLITE_ENABLE_STMTVTAB SQLITE_ENABLE_UPDATE_DELETE_LIMIT SQLITE_MAX_VARIABLE_NUMBER=250000
  SQLITE_MAX_SCHEMA_RETRY=25)
target_compile_options(vessa_sqlite PRIVATE -w)
add_library(SQLite::SQLite3 ALIAS vessa_sqlite)
set(SQLite3_INCLUDE_DIR ${VESSA_SQLITE_AMALGAMATION} CACHE PATH "" FORCE)
set(SQLite3_LIBRARY vessa_sqlite CACHE STRING "" FORCE)
set(VESSA_HAVE_SQLITE ON)
