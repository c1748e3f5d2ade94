# The Debian package, built by `cpack -G DEB` from the install rules: vessa, vessa-cli,
# the desktop files of packaging/, the man pages, copyright and changelog. Binaries are
# stripped; library dependencies come from dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vessa)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Vessa developers")
set(CPACK_PACKAGE_CONTACT "The Vessa developers <vessa@example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "share-link resolver for a cloud-disk service")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Man pages are installed as written and compressed in the package only.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackageManPages.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS aria2)
if(VESSA_BUILD_GUI)
  # The window's labels are Chinese; any CJK font will do.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "aria2, fonts-wqy-microhei | fonts-noto-cjk")
endif()
# The extended description; CPack indents it and marks the blank line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Vessa takes a share link of a cloud-disk file-sharing service, or the bare
pick code that ends such a link, asks the service's upload API about it and
shows the shared file's name, its SHA1 value and three download URLs, which
can be copied or handed to the aria2 download manager.

The package holds the desktop window (vessa) and its command-line companion
(vessa-cli), which also parses JSON leniently, runs JSON scripts and exports
database rows as JSON records.")

include(CPack)
