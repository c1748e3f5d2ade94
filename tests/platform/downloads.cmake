# Many downloads at once against a real aria2c, with files from the stand-in service.
vessa_add_test(vessa_aria2_downloads_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/Aria2DownloadsTest.cpp
  LIBS vessa_platform vessa_standin)
