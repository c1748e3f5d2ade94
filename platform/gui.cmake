# Screen side of the forms layer: GDI-shaped drawing, mouse capture, pictures, the
# property store and the user-control host.
if(VESSA_BUILD_GUI)
  target_sources(vessa_platform_qt PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Gdi.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MouseCapture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Picture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PropertyBag.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UserControl.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UserControl.h)
endif()
