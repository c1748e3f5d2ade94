# Debian's hardening flags (what dpkg-buildflags gives with hardening=+all; both compilers
# already build position-independent executables) for GCC and Clang, on vessa_options,
# so every target and the package's binaries have them.
include(CheckCXXCompilerFlag)

if(CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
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
endif()
