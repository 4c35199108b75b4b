# The Debian package: `make package` (cpack -G DEB) builds
# norvex_<version>_<arch>.deb with everything under /usr.  Here also the
# files only a package needs: manual pages, AppStream metadata, the Debian
# copyright file and changelog.

# One release date for the manual pages, the AppStream release and the
# Debian changelog (the two spellings are of the same day).
set(NORVEX_RELEASE_DATE "2026-12-15")
set(NORVEX_CHANGELOG_DATE "Tue, 15 Dec 2026 00:00:00 +0000")

set(NORVEX_MAINTAINER "The NORVEX authors <norvex@norvex.example>"
    CACHE STRING "Maintainer of the Debian package, \"Name <address>\"")
set(NORVEX_HOMEPAGE "https://norvex.example/"
    CACHE STRING "Home page named by the package and the AppStream metadata")
set(NORVEX_DOCS_URL "https://norvex.example/raw/main/docs"
    CACHE STRING "Web folder holding the pictures of docs/, for the software centre")

set(NORVEX_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(NORVEX_PACKAGING_OUT ${PROJECT_BINARY_DIR}/packaging)

# Files installed with mode 644 and folders with 755 whatever the umask of
# the one who builds: the package keeps the modes of the staging tree.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Manual pages and the changelog, compressed as Debian wants them: gzip -9n
# (no name, no time stamp, so that two builds give the same bytes), into
# source.gz beside the source.
find_program(NORVEX_GZIP gzip REQUIRED)
set(NORVEX_GZIPPED)
function(norvex_gzipped source)
  add_custom_command(
    OUTPUT ${source}.gz
    COMMAND ${NORVEX_GZIP} -9nkf ${source}
    DEPENDS ${source}
    VERBATIM)
  set(NORVEX_GZIPPED ${NORVEX_GZIPPED} ${source}.gz PARENT_SCOPE)
endfunction()

set(NORVEX_MAN_DATE ${NORVEX_RELEASE_DATE})
set(NORVEX_MAN_PAGES norvex-cli)
if(NORVEX_GUI)
  list(APPEND NORVEX_MAN_PAGES norvex)
endif()
foreach(page IN LISTS NORVEX_MAN_PAGES)
  configure_file(${PROJECT_SOURCE_DIR}/man/${page}.1.in ${PROJECT_BINARY_DIR}/man/${page}.1
                 @ONLY)
  norvex_gzipped(${PROJECT_BINARY_DIR}/man/${page}.1)
  # The pages are in Spanish, the program's only language, so they go
  # where man looks first whatever the locale.
  install(FILES ${PROJECT_BINARY_DIR}/man/${page}.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The version has no Debian revision (the package is its own upstream), so
# its changelog is changelog.gz, not changelog.Debian.gz.
configure_file(${NORVEX_PACKAGING_DIR}/changelog.in ${NORVEX_PACKAGING_OUT}/changelog @ONLY)
norvex_gzipped(${NORVEX_PACKAGING_OUT}/changelog)
add_custom_target(norvex_package_files ALL DEPENDS ${NORVEX_GZIPPED})

install(FILES ${NORVEX_PACKAGING_DIR}/copyright ${NORVEX_PACKAGING_OUT}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${NORVEX_PACKAGING_DIR}/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME norvex)

if(NORVEX_GUI)
  set(NORVEX_METAINFO ${NORVEX_PACKAGING_OUT}/org.norvex.norvex.metainfo.xml)
  configure_file(${NORVEX_PACKAGING_DIR}/org.norvex.norvex.metainfo.xml.in ${NORVEX_METAINFO}
                 @ONLY)
  install(FILES ${NORVEX_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME norvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The NORVEX authors")
set(CPACK_PACKAGE_CONTACT ${NORVEX_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "coordinate converter between UTM and geographic, and UTM zone changes")
set(CPACK_PACKAGE_DESCRIPTION
    "NORVEX converts files of map coordinates (up to 10,000 points) between the
UTM grid and geographic longitude and latitude on the International
ellipsoid of 1924, and moves UTM coordinates from one zone into another.
Grid results are cut to 0.1 mm. Its window, messages and files are in
Spanish; the batch command norvex-cli does the same from a terminal and
also moves ED50 coordinates of Spain to ETRS89 and back with the official
IGN grid.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb-staging.cmake)
set(CPACK_NORVEX_OBJCOPY ${CMAKE_OBJCOPY})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${NORVEX_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${NORVEX_HOMEPAGE})
# Libraries from dpkg-shlibdeps; besides them, Qt's Spanish texts for the
# file dialogs and the desktop's opener of the help page.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
