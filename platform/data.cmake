# Data access: SQLite 3 database files opened read-only, queries run into recordsets.
# Its own target, so only what reads databases links SQLite.
find_package(SQLite3 REQUIRED)
add_library(vessa_data STATIC Database.cpp Recordset.cpp)
target_link_libraries(vessa_data PUBLIC vessa_options vessa_text vessa_json PRIVATE SQLite::SQLite3)
