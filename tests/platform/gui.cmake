# Drawing layer, pictures and property store (offscreen Qt).
if(VESSA_BUILD_GUI)
  vessa_add_test(vessa_gui_platform_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/GdiTest.cpp ${CMAKE_CURRENT_LIST_DIR}/PropertyBagTest.cpp
    LIBS vessa_platform_qt)
endif()
