# Many downloads at once on aria2 (core, no Qt), on the agent's RPC call.
target_sources(vessa_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Aria2Downloads.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Aria2Downloads.h)
