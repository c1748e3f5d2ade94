# vessa-cli export, run as a child process on databases the tests make.
find_package(SQLite3 REQUIRED)
vessa_add_test(vessa_cli_export_tests SOURCES ExportCliTest.cpp LIBS vessa_json_export vessa_data SQLite::SQLite3)
add_dependencies(vessa_cli_export_tests vessa-cli)
