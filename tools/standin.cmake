# The stand-in service: a library the tests and the demo start in-process, and a
# small program for manual use.
find_package(PkgConfig REQUIRED)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
add_library(vessa_standin STATIC ${CMAKE_CURRENT_LIST_DIR}/StandIn.cpp)
target_link_libraries(vessa_standin PUBLIC vessa_options PRIVATE vessa_internet vessa_text PkgConfig::HTTPLIB
                      Threads::Threads)

add_executable(vessa-standin ${CMAKE_CURRENT_LIST_DIR}/StandInMain.cpp)
target_link_libraries(vessa-standin PRIVATE vessa_options vessa_standin vessa_text vessa_cli_common)
