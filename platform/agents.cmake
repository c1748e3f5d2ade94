# Automation objects (core, no Qt): the registry with late-bound calls, and the download
# manager's agent on aria2's JSON-RPC interface over libcurl.
find_package(CURL REQUIRED)
target_sources(vessa_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Automation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Automation.h
  ${CMAKE_CURRENT_LIST_DIR}/Aria2Agent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Aria2Agent.h)
target_link_libraries(vessa_platform PUBLIC vessa_json PRIVATE CURL::libcurl)
