# The forms layer on Qt: dialogs, clipboard, mouse pointer, text boxes and labels, the
# browser automation object and monitor power (X11 DPMS through libXext).
if(VESSA_BUILD_GUI)
  find_package(X11 REQUIRED)
  target_sources(vessa_platform_qt PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Forms.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Forms.h
    ${CMAKE_CURRENT_LIST_DIR}/FormsDialogs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FormsDialogs.h
    ${CMAKE_CURRENT_LIST_DIR}/BrowserObject.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BrowserObject.h
    ${CMAKE_CURRENT_LIST_DIR}/MonitorPower.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MonitorPower.h)
  target_link_libraries(vessa_platform_qt PRIVATE X11::X11 X11::Xext)
endif()
