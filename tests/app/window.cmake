# The main window on the offscreen platform against the stand-in service.
if(VESSA_BUILD_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(WINDOW_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  vessa_add_test(vessa_window_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/frmVessaTest.cpp
    LIBS vessa_window vessa_standin Qt6::Test PkgConfig::WINDOW_HTTPLIB Threads::Threads)

  vessa_add_test(vessa_program_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/VessaProgramTest.cpp)
  target_compile_definitions(vessa_program_tests PRIVATE VESSA_PROGRAM="$<TARGET_FILE:vessa>"
                                                        VESSA_VERSION="${PROJECT_VERSION}")
  add_dependencies(vessa_program_tests vessa)

  # For the end-to-end run (tools/e2e-window.sh): a server of one fixed reply.
  add_executable(vessa-reply-server ${CMAKE_CURRENT_LIST_DIR}/ReplyServer.cpp)
  target_link_libraries(vessa-reply-server PRIVATE vessa_options PkgConfig::WINDOW_HTTPLIB Threads::Threads)
endif()
