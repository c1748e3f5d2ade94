# vessa-cli resolve, run as a child process against the stand-in service.
vessa_add_test(vessa_cli_resolve_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ResolveCliTest.cpp
  LIBS vessa_standin vessa_json vessa_text)
add_dependencies(vessa_cli_resolve_tests vessa-cli)
