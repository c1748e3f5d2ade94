# The WinINet-shaped layer and code pages.
vessa_add_test(vessa_platform_net_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WinInetTest.cpp ${CMAKE_CURRENT_LIST_DIR}/CodePageTest.cpp
  LIBS vessa_platform vessa_standin vessa_text)
