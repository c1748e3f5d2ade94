# The batch window's rows without a window (core, no Qt; the CLI's JSON lines can use
# them too) and the batch window itself (Qt).
add_library(vessa_batchrows STATIC
  ${CMAKE_CURRENT_LIST_DIR}/BatchRows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BatchRows.h)
target_link_libraries(vessa_batchrows PUBLIC vessa_options vessa_workflow vessa_aria2 vessa_json vessa_text)

if(VESSA_BUILD_GUI)
  add_library(vessa_batch STATIC
    ${CMAKE_CURRENT_LIST_DIR}/BatchClipboard.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BatchClipboard.h
    ${CMAKE_CURRENT_LIST_DIR}/BatchDownloads.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BatchDownloads.h
    ${CMAKE_CURRENT_LIST_DIR}/BatchModel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BatchModel.h
    ${CMAKE_CURRENT_LIST_DIR}/BatchWindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BatchWindow.h)
  target_link_libraries(vessa_batch PUBLIC vessa_options vessa_batchrows vessa_window vessa_ui vessa_aria2 vessa_forms
                        Qt6::Widgets Threads::Threads)
endif()
