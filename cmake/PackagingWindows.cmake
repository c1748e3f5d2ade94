# The Windows package, built by `cpack -G ZIP` in the Windows tree: vessa-cli.exe and
# its helper side by side (the program finds the helper beside itself), both linked
# statically against the MinGW runtime and stripped, with the README and the LICENSE.
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME vessa-cli)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Vessa developers")
set(CPACK_SYSTEM_NAME windows-x86_64)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
include(CPack)
