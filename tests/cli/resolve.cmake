# vessa-cli resolve, run as a child process against the stand-in service and a server
# of canned replies.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CLI_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
vessa_add_test(vessa_cli_resolve_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ResolveCliTest.cpp
  LIBS vessa_standin vessa_json vessa_text PkgConfig::CLI_HTTPLIB Threads::Threads)
add_dependencies(vessa_cli_resolve_tests vessa-cli)
