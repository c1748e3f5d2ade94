# The system rule, run as a test (cmake -DVESSA_SOURCE_DIR=... -P SystemHeaders.cmake):
# platform/ is the only door to the operating system, so no other product folder
# includes the system's own headers. tests/, bench/, fuzz/ and tools/ are not product.

cmake_minimum_required(VERSION 3.25)  # links are not followed into (CMP0009)

if(NOT VESSA_SOURCE_DIR)
  message(FATAL_ERROR "system rule: run with -DVESSA_SOURCE_DIR=<the source tree>")
endif()

set(system_header "(unistd\\.h|fcntl\\.h|sys/[^\">]*|iconv\\.h|curl/[^\">]*|[Ww]indows\\.h|[Ww]in[Ii]net\\.h)")
set(include_line "^[ \t]*#[ \t]*include[ \t]*[<\"]${system_header}[>\"]")

# The folders of the tree first: the build trees (a Wine prefix holds a link to the
# whole file system) are never walked.
file(GLOB folders RELATIVE ${VESSA_SOURCE_DIR} LIST_DIRECTORIES true ${VESSA_SOURCE_DIR}/*)
list(FILTER folders EXCLUDE REGEX "^(platform|tests|bench|fuzz|tools|build.*|\\..*)$")
set(sources "")
foreach(folder IN LISTS folders)
  if(IS_DIRECTORY ${VESSA_SOURCE_DIR}/${folder})
    file(GLOB_RECURSE found_here RELATIVE ${VESSA_SOURCE_DIR}
         ${VESSA_SOURCE_DIR}/${folder}/*.cpp ${VESSA_SOURCE_DIR}/${folder}/*.h
         ${VESSA_SOURCE_DIR}/${folder}/*.hpp ${VESSA_SOURCE_DIR}/${folder}/*.c)
    list(APPEND sources ${found_here})
  endif()
endforeach()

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
