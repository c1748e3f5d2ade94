# The WinINet-shaped layer and code pages.
find_package(PkgConfig REQUIRED)
find_package(OpenSSL REQUIRED)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
vessa_add_test(vessa_platform_net_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WinInetTest.cpp ${CMAKE_CURRENT_LIST_DIR}/CodePageTest.cpp
  LIBS vessa_platform vessa_standin vessa_text PkgConfig::HTTPLIB OpenSSL::SSL OpenSSL::Crypto)
