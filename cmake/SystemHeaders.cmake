# The system rule, run as a test (cmake -DVESSA_SOURCE_DIR=... -P SystemHeaders.cmake):
# platform/ is the only door to the operating system, so no other product folder
# includes the system's own headers. tests/, bench/, fuzz/ and tools/ are not product.

if(NOT VESSA_SOURCE_DIR)
  message(FATAL_ERROR "system rule: run with -DVESSA_SOURCE_DIR=<the source tree>")
endif()

set(system_header "(unistd\\.h|fcntl\\.h|sys/[^\">]*|iconv\\.h|curl/[^\">]*|[Ww]indows\\.h|[Ww]in[Ii]net\\.h)")
set(include_line "^[ \t]*#[ \t]*include[ \t]*[<\"]${system_header}[>\"]")

file(GLOB_RECURSE sources RELATIVE ${VESSA_SOURCE_DIR}
     ${VESSA_SOURCE_DIR}/*.cpp ${VESSA_SOURCE_DIR}/*.h ${VESSA_SOURCE_DIR}/*.hpp ${VESSA_SOURCE_DIR}/*.c)
list(FILTER sources EXCLUDE REGEX "^(platform|tests|bench|fuzz|tools|build[^/]*|\\.[^/]*)/")
list(FILTER sources INCLUDE REGEX "/")  # files in folders; the top has none

set(found "")
foreach(source IN LISTS sources)
  file(STRINGS ${VESSA_SOURCE_DIR}/${source} lines REGEX "${include_line}")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    string(APPEND found "\n  ${source}: ${line}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "system rule: only platform/ includes the system's headers; "
                      "put what these need behind an interface there:${found}")
endif()
list(LENGTH sources count)
message(STATUS "system rule: ${count} product files include no system header")
