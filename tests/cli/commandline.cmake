# The command line shared by vessa-cli's commands and the stand-in program.
vessa_add_test(vessa_cli_commandline_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/CommandLineCliTest.cpp)
target_compile_definitions(vessa_cli_commandline_tests PRIVATE VESSA_PROJECT_VERSION="${PROJECT_VERSION}")
add_dependencies(vessa_cli_commandline_tests vessa-cli vessa-standin)
add_test(NAME CommandLine.BashCompletionReadsTheProgramsHelp
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/completion-test.sh ${PROJECT_SOURCE_DIR}/tools/completion/vessa-cli.bash
                 $<TARGET_FILE_DIR:vessa-cli>)
# The manual pages render without a warning (where groff is installed).
find_program(VESSA_GROFF groff)
if(VESSA_GROFF)
  foreach(page vessa vessa-cli)
    add_test(NAME CommandLine.ManualPageRenders.${page}
             COMMAND sh -c "LC_ALL=C.UTF-8 '${VESSA_GROFF}' -k -man -ww -z -Tutf8 '${PROJECT_SOURCE_DIR}/docs/man/${page}.1' 2>&1 | grep . && exit 1; exit 0")
  endforeach()
endif()
