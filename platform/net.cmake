# The WinINet-shaped HTTP layer (libcurl) and code-page conversion (iconv), core side.
find_package(CURL REQUIRED)
target_sources(vessa_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/WinInet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CodePage.cpp)
target_link_libraries(vessa_platform PUBLIC CURL::libcurl)
