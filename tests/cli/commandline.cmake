# The command line shared by vessa-cli's commands and the stand-in program.
vessa_add_test(vessa_cli_commandline_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/CommandLineCliTest.cpp)
target_compile_definitions(vessa_cli_commandline_tests PRIVATE VESSA_PROJECT_VERSION="${PROJECT_VERSION}")
add_dependencies(vessa_cli_commandline_tests vessa-cli vessa-standin)
add_test(NAME CommandLine.BashCompletionReadsTheProgramsHelp
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/completion-test.sh ${PROJECT_SOURCE_DIR}/tools/completion/vessa-cli.bash
                 $<TARGET_FILE_DIR:vessa-cli>)
