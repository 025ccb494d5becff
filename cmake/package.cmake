# What `cmake --install` puts where, and the Debian package CPack makes from it
# (`cpack -G DEB` in the build folder). Included from the top-level CMakeLists.txt.
include(GNUInstallDirs)

# The hardening flags Debian builds its packages with, where dpkg-buildflags can tell them;
# elsewhere the compiler's own defaults stand. Only the hardening flags are taken: the build
# type still chooses optimisation and debugging information. Fortified functions need an
# optimised build, and the sanitizers bring checks of their own.
option(VLS_HARDENING "Build the program with the system's hardening flags" ON)
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(VLS_HARDENING AND DPKG_BUILDFLAGS AND NOT VLS_SANITIZE AND NOT VLS_FUZZ)
  set(VLS_HARDENING_COMPILE)
  set(VLS_HARDENING_LINK)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags INCLUDE REGEX
         "^(-D_FORTIFY_SOURCE=.*|-fstack-protector.*|-fstack-clash-protection|-fcf-protection.*|-Wl,-z,.*)$")
    if(kind STREQUAL LDFLAGS)
      list(APPEND VLS_HARDENING_LINK ${flags})
    else()
      list(APPEND VLS_HARDENING_COMPILE ${flags})
    endif()
  endforeach()
  foreach(target vlscore vls)
    target_compile_options(${target} PRIVATE
                           "$<$<NOT:$<CONFIG:Debug>>:${VLS_HARDENING_COMPILE}>")
  endforeach()
  target_link_options(vls PRIVATE ${VLS_HARDENING_LINK})
endif()

# Manual pages and the changelog are installed compressed, as Debian keeps them; gzip -n
# leaves no name or time in the file, so the package comes out the same on every build.
find_program(GZIP gzip)
set(VLS_MAN_PAGE ${CMAKE_SOURCE_DIR}/doc/vls.1)
set(VLS_CHANGELOG ${CMAKE_SOURCE_DIR}/cmake/deb/changelog)
if(GZIP)
  set(VLS_MAN_PAGE ${CMAKE_BINARY_DIR}/doc/vls.1.gz)
  set(VLS_CHANGELOG ${CMAKE_BINARY_DIR}/doc/changelog.gz)
  add_custom_command(
    OUTPUT ${VLS_MAN_PAGE} ${VLS_CHANGELOG}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
    COMMAND ${GZIP} -9nc ${CMAKE_SOURCE_DIR}/doc/vls.1 > ${VLS_MAN_PAGE}
    COMMAND ${GZIP} -9nc ${CMAKE_SOURCE_DIR}/cmake/deb/changelog > ${VLS_CHANGELOG}
    DEPENDS ${CMAKE_SOURCE_DIR}/doc/vls.1 ${CMAKE_SOURCE_DIR}/cmake/deb/changelog
    COMMENT "Compressing the manual page and the changelog")
  add_custom_target(vls_docs ALL DEPENDS ${VLS_MAN_PAGE} ${VLS_CHANGELOG})
endif()

install(TARGETS vls RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${VLS_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/completion/vls.bash
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME vls)
install(FILES ${CMAKE_SOURCE_DIR}/cmake/deb/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${VLS_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(VLS_MAINTAINER "VLS maintainers <vls@example.org>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vls)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${VLS_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "directory lister in the DOS manner that looks inside archives and disk images")
# Each line of the extended description stays within 80 characters in the control file,
# where it gains a leading blank.
set(CPACK_PACKAGE_DESCRIPTION
    "VLS lists directories the way a classic DOS directory lister did: 8.3 names,
sizes and dates in one to nine columns, footers with totals and free space,
sorting, size, date and attribute filters, and whole trees. It lists the
members of ZIP, ARJ, ARC, PKA, PAK, ZOO, LZH, LZS, AR, LBR, MD and DWC archives
under each archive's line, the size and colours of GIF and PCX pictures, the
packer of DOS programs, and 4DOS and Norton descriptions. FAT disk images can
be mapped as drives and listed with their erased files. It only ever reads.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VLS_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the binary links against decide the dependencies (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
