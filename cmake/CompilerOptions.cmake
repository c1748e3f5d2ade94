# The compiler- and system-specific options, the one place they are set: those of
# vessa_options, which every target links, and the few that single programs take.

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(vessa_options INTERFACE -Wall -Wextra)
endif()

if(VESSA_SANITIZE)
  target_compile_options(vessa_options INTERFACE
    -fsanitize=${VESSA_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(vessa_options INTERFACE -fsanitize=${VESSA_SANITIZE})
endif()

if(VESSA_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VESSA_BUILD_FUZZ needs clang (set CMAKE_CXX_COMPILER=clang++)")
  endif()
  # Coverage for libFuzzer in every library the fuzz targets link.
  target_compile_options(vessa_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# vessa_fuzz_program(TARGET): a libFuzzer program, its main() from libFuzzer.
function(vessa_fuzz_program target)
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
endfunction()

# vessa_link_as_needed(TARGET): the program depends only on the shared libraries it
# calls (GNU ld and lld on ELF systems; elsewhere nothing changes).
function(vessa_link_as_needed target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND NOT WIN32 AND NOT APPLE)
    target_link_options(${target} PRIVATE LINKER:--as-needed)
  endif()
endfunction()

# vessa_link_every_library(TARGET): the module names every library it links, also one
# it calls nothing of (Debian's policy wants libc named), whatever the linker's default.
function(vessa_link_every_library target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND NOT WIN32 AND NOT APPLE)
    target_link_options(${target} PRIVATE LINKER:--no-as-needed)
  endif()
endfunction()

# Debian's hardening flags (what dpkg-buildflags gives with hardening=+all; both compilers
# already build position-independent executables) for GCC and Clang, on vessa_options,
# so every target and the package's binaries have them.
include(CheckCXXCompilerFlag)
if(CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$" AND NOT WIN32)
  target_compile_options(vessa_options INTERFACE -fstack-protector-strong -Wformat -Werror=format-security)
  check_cxx_compiler_flag(-fcf-protection VESSA_HAVE_CF_PROTECTION)
  if(VESSA_HAVE_CF_PROTECTION)
    target_compile_options(vessa_options INTERFACE -fcf-protection)
  endif()
  # The checked string and memory functions need optimisation; the sanitizers and
  # libFuzzer intercept the unchecked ones, so their trees go without.
  if(NOT VESSA_SANITIZE AND NOT VESSA_BUILD_FUZZ)
    target_compile_options(vessa_options INTERFACE
      $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE> $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  endif()
  target_link_options(vessa_options INTERFACE LINKER:-z,relro LINKER:-z,now)
  # The window's libraries end up in a module (app/), so every library is built
  # position-independent; without semantic interposition, functions of a library still
  # inline and bind within it as in an executable.
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  check_cxx_compiler_flag(-fno-semantic-interposition VESSA_HAVE_NO_SEMANTIC_INTERPOSITION)
  if(VESSA_HAVE_NO_SEMANTIC_INTERPOSITION)
    target_compile_options(vessa_options INTERFACE -fno-semantic-interposition)
  endif()
endif()

if(WIN32)
  # Windows 7 and later; <windows.h> without its rarely used parts and without the min
  # and max macros, which break std::min and std::numeric_limits<>::max.
  target_compile_definitions(vessa_options INTERFACE _WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX)
endif()
if(MINGW)
  # The programs carry the C++ and threads runtimes, so a bare .exe runs anywhere.
  target_link_options(vessa_options INTERFACE -static)
endif()
