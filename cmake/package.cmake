# What `cmake --install` puts where, and the Debian package CPack makes from it
# (`cpack -G DEB` in the build folder). Included from the top-level CMakeLists.txt.
include(GNUInstallDirs)

install(TARGETS vls RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/doc/vls.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/completion/vls.bash
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME vls)
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

set(VLS_MAINTAINER "VLS maintainers <vls@example.org>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vls)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${VLS_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "directory lister in the DOS manner that looks inside archives and disk images")
set(CPACK_PACKAGE_DESCRIPTION
    "VLS lists directories the way a classic DOS directory lister did: 8.3 names, sizes and
dates in one to nine columns, footers with totals and free space, sorting, size, date and
attribute filters, and whole trees. It lists the members of ZIP, ARJ, ARC, PKA, PAK, ZOO,
LZH, LZS, AR, LBR, MD and DWC archives under each archive's line, the size and colours of
GIF and PCX pictures, the packer of DOS programs, and 4DOS and Norton descriptions. FAT disk
images can be mapped as drives and listed with their erased files. It only ever reads.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VLS_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the binary links against decide the dependencies (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
