# Installing like a Debian tool: man pages, bash completions, the licence as the
# package's copyright, and `cpack -G DEB` in the build folder for a .deb of it all.
include(GNUInstallDirs)

set(TESSIK_PROGRAMS tessik tessik-view tessik-game tessik-render)
set(TESSIK_DOC_FOLDER ${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME})
set(TESSIK_PACKAGE_MAINTAINER "The tessik developers <maintainers@users.noreply.c-seed-3d5b22ed.example>")
find_program(TESSIK_GZIP gzip REQUIRED)

# The man pages with the version filled in (build/man/NAME.1, which the tests read),
# and gzipped at the most compression, without a time stamp, as Debian installs them.
set(man_pages)
foreach(program IN LISTS TESSIK_PROGRAMS)
  configure_file(${CMAKE_SOURCE_DIR}/docs/man/${program}.1 ${CMAKE_BINARY_DIR}/man/${program}.1 @ONLY)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${program}.1.gz
    COMMAND ${TESSIK_GZIP} -9nkf ${CMAKE_BINARY_DIR}/man/${program}.1
    DEPENDS ${CMAKE_BINARY_DIR}/man/${program}.1 VERBATIM)
  list(APPEND man_pages ${CMAKE_BINARY_DIR}/man/${program}.1.gz)
  install(FILES ${CMAKE_SOURCE_DIR}/completions/${program}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endforeach()
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The licence as a Debian copyright file: the holder, then the terms indented, an empty line as " .".
file(READ ${CMAKE_SOURCE_DIR}/LICENSE licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" holder "${licence}")
set(TESSIK_COPYRIGHT "${CMAKE_MATCH_1}")
string(FIND "${licence}" "Permission" terms)
string(SUBSTRING "${licence}" ${terms} -1 licence)
string(REGEX REPLACE "\n$" "" licence "${licence}")
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " licence " ${licence}")
file(WRITE ${CMAKE_BINARY_DIR}/package/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}

Files: *
Copyright: ${TESSIK_COPYRIGHT}
License: Expat
${licence}
")

# A native package's changelog: one entry, for this version.
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${CMAKE_BINARY_DIR}/package/changelog
"${PROJECT_NAME} (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}.

 -- ${TESSIK_PACKAGE_MAINTAINER}  ${changelog_date}
")
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/package/changelog.gz
  COMMAND ${TESSIK_GZIP} -9nkf ${CMAKE_BINARY_DIR}/package/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/package/changelog VERBATIM)
add_custom_target(tessik_docs ALL DEPENDS ${man_pages} ${CMAKE_BINARY_DIR}/package/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/package/copyright ${CMAKE_BINARY_DIR}/package/changelog.gz
        DESTINATION ${TESSIK_DOC_FOLDER})
# The guide and the reference beside them.
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${TESSIK_DOC_FOLDER})
install(FILES ${CMAKE_SOURCE_DIR}/docs/tessik.md ${CMAKE_SOURCE_DIR}/docs/exact.md ${CMAKE_SOURCE_DIR}/docs/tessik-game.md
              ${CMAKE_SOURCE_DIR}/docs/tessik-render.md ${CMAKE_SOURCE_DIR}/docs/views.md
              ${CMAKE_SOURCE_DIR}/docs/performance.md
        DESTINATION ${TESSIK_DOC_FOLDER}/docs)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The tessik developers")
set(CPACK_PACKAGE_CONTACT "${TESSIK_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert AGI game pictures and views into SCI ones")
# The long description; CPack puts the summary before it as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "tessik converts AGI picture resources (vector drawing command streams) into
SCI picture resources, for people porting games from the AGI engine to the
SCI engine. tessik converts one picture, literally or exactly (pixel for
pixel); tessik-view converts one AGI view into an SCI0 view that draws every
cel in the same place; tessik-game converts every picture and view of an AGI
game folder into SCI patch files, with a report of how each one draws;
tessik-render draws AGI and SCI pictures and views as PNG images and
compares them.")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
include(CPack)
