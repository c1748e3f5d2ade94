# vessa-cli script, run as a child process.
vessa_add_test(vessa_cli_script_tests SOURCES ScriptCliTest.cpp)
add_dependencies(vessa_cli_script_tests vessa-cli)
