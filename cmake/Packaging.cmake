# The Debian package: `cpack -G DEB` in a build folder makes hourglen_<version>_<arch>.deb with what
# `cmake --install` puts under /usr, its dependencies computed from the binaries, and the copyright
# file and changelog that Debian's policy asks for.
set(HOURGLEN_PACKAGE_MAINTAINER "Quillfern <hourglen@quillfern.org>" CACHE STRING "The Debian package's maintainer")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME hourglen)
set(CPACK_PACKAGE_VENDOR Quillfern)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "start programs and scripts at planned times")
set(CPACK_PACKAGE_DESCRIPTION "Hourglen starts other programs at planned times. You keep a list of tasks: a
program or script, a parameter text, a time of day to the second, and a date or
a set of weekdays, with a comment for each. About three times a second Hourglen
compares the clock with the list and starts every task that falls due, once.
A failed start or a failed run is shown as a desktop notification.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${HOURGLEN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Folders as Debian wants them, whatever the umask of the one who builds.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The copyright file and the changelog, compressed as Debian's tools do it (no name, no time stamp).
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/hourglen)
set(MAINTAINER "${HOURGLEN_PACKAGE_MAINTAINER}")
set(VERSION "${PROJECT_VERSION}")
configure_file(${CMAKE_SOURCE_DIR}/desktop/debian/copyright.in ${CMAKE_BINARY_DIR}/debian/copyright @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/desktop/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
find_program(GZIP_EXE gzip REQUIRED)
# The version has no Debian revision: a native package, whose changelog is changelog.gz.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.gz
    COMMAND ${GZIP_EXE} -9nfk ${CMAKE_BINARY_DIR}/debian/changelog
    DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog
    COMMENT "Compressing the Debian changelog"
    VERBATIM)
add_custom_target(hourglen_debian_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/debian/copyright ${CMAKE_BINARY_DIR}/debian/changelog.gz
    DESTINATION ${doc_dir})

include(CPack)
