# The stand-in service.
vessa_add_test(vessa_standin_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/StandInTest.cpp
  LIBS vessa_standin vessa_internet)
