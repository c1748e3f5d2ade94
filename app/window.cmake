# The main window frmVessa (Qt) and the program `vessa`, with its install rules.
if(VESSA_BUILD_GUI)
  add_library(vessa_window STATIC
    ${CMAKE_CURRENT_LIST_DIR}/frmVessa.cpp
    ${CMAKE_CURRENT_LIST_DIR}/frmVessa.h
    ${CMAKE_CURRENT_LIST_DIR}/frmVessa.qrc)
  set_target_properties(vessa_window PROPERTIES AUTOMOC ON AUTORCC ON)
  target_link_libraries(vessa_window PUBLIC vessa_options vessa_controls vessa_workflow vessa_batchrows vessa_net vessa_forms vessa_automation_qt)

  add_executable(vessa ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
  target_link_libraries(vessa PRIVATE vessa_options vessa_window vessa_ui vessa_batch vessa_aria2 vessa_automation_qt vessa_forms vessa_standin)
  target_compile_definitions(vessa PRIVATE VESSA_VERSION="${PROJECT_VERSION}")

  # The desktop entry, icons and metainfo are installed from packaging/.
  install(TARGETS vessa RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
