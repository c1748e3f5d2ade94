# The workflow's logic and the settings: core, no Qt.
add_library(vessa_workflow STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Workflow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Resolver.cpp)
find_package(CURL REQUIRED)
target_link_libraries(vessa_workflow PUBLIC vessa_options vessa_json vessa_net vessa_internet vessa_dialogs vessa_text Threads::Threads PRIVATE CURL::libcurl)
