# The forms layer on Qt (offscreen) and monitor power, the X11 path against a real Xvfb.
if(VESSA_BUILD_GUI)
  vessa_add_test(vessa_forms_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/FormsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/MonitorPowerTest.cpp
    LIBS vessa_platform_qt)
  set_target_properties(vessa_forms_tests PROPERTIES AUTOMOC ON)
endif()
