# vessa-cli json, run as a child process.
vessa_add_test(vessa_cli_json_tests SOURCES JsonCliTest.cpp)
add_dependencies(vessa_cli_json_tests vessa-cli)
