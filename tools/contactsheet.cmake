# vessa-contactsheet: a PNG of the GoldButton looks (docs/button-looks.png).
if(VESSA_BUILD_GUI)
  add_executable(vessa-contactsheet ${CMAKE_CURRENT_LIST_DIR}/ContactSheet.cpp)
  target_link_libraries(vessa-contactsheet PRIVATE vessa_options vessa_controls)
endif()
