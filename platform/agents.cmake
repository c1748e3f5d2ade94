# Automation objects (core, no Qt): the registry with late-bound calls, and the download
# manager's agent on aria2's JSON-RPC interface over libcurl.
target_sources(vessa_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Automation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Automation.h)
