# What cmake --install puts where, and the packages CPack makes of it: a
# Debian package on Linux (cmake --build BUILD --target package) and a zip
# in the Windows build. Both carry the project's version.

set(KOTOSAGU_PACKAGE_DIR ${PROJECT_BINARY_DIR}/package_files)
set(KOTOSAGU_PACKAGE_FILE ${CMAKE_CURRENT_LIST_DIR}/package_file.cmake)
# Directories made by the install are world-readable whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The time the packages give their files and the changelog: SOURCE_DATE_EPOCH
# when it is set, else the time of the commit built, else a fixed time (the
# month of the manual page), so that two builds of one commit make the same
# packages.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(KOTOSAGU_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  set(KOTOSAGU_SOURCE_DATE_EPOCH 1796083200)  # 1 December 2026, 00:00 UTC
  find_package(Git QUIET)
  if(Git_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(commit_time MATCHES "^[0-9]+$")
      set(KOTOSAGU_SOURCE_DATE_EPOCH ${commit_time})
    endif()
  endif()
  # string(TIMESTAMP) below writes that time.
  set(ENV{SOURCE_DATE_EPOCH} ${KOTOSAGU_SOURCE_DATE_EPOCH})
endif()

if(WIN32)
  # One folder to unpack anywhere: the program, and its README, the two
  # documents the README links to and the license, with CR LF line ends.
  set(design ${KOTOSAGU_PACKAGE_DIR}/docs/design.md)
  set(performance ${KOTOSAGU_PACKAGE_DIR}/docs/performance.md)
  set(docs ${KOTOSAGU_PACKAGE_DIR}/README.md ${KOTOSAGU_PACKAGE_DIR}/LICENSE.txt ${design}
           ${performance})
  add_custom_command(
    OUTPUT ${docs}
    COMMAND ${CMAKE_COMMAND} -DMODE=crlf -DSOURCE=${PROJECT_SOURCE_DIR}/README.md
            -DOUTPUT=${KOTOSAGU_PACKAGE_DIR}/README.md -P ${KOTOSAGU_PACKAGE_FILE}
    COMMAND ${CMAKE_COMMAND} -DMODE=crlf -DSOURCE=${PROJECT_SOURCE_DIR}/LICENSE
            -DOUTPUT=${KOTOSAGU_PACKAGE_DIR}/LICENSE.txt -P ${KOTOSAGU_PACKAGE_FILE}
    COMMAND ${CMAKE_COMMAND} -DMODE=crlf -DSOURCE=${PROJECT_SOURCE_DIR}/docs/design.md
            -DOUTPUT=${design} -P ${KOTOSAGU_PACKAGE_FILE}
    COMMAND ${CMAKE_COMMAND} -DMODE=crlf -DSOURCE=${PROJECT_SOURCE_DIR}/docs/performance.md
            -DOUTPUT=${performance} -P ${KOTOSAGU_PACKAGE_FILE}
    DEPENDS ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
            ${PROJECT_SOURCE_DIR}/docs/design.md ${PROJECT_SOURCE_DIR}/docs/performance.md
            ${KOTOSAGU_PACKAGE_FILE}
    COMMENT "Writing README.md, LICENSE.txt and docs/ with CR LF line ends"
    VERBATIM)
  install(TARGETS kotosagu RUNTIME DESTINATION .)
  install(FILES ${KOTOSAGU_PACKAGE_DIR}/README.md ${KOTOSAGU_PACKAGE_DIR}/LICENSE.txt
          DESTINATION .)
  install(FILES ${design} ${performance} DESTINATION docs)
else()
  include(GNUInstallDirs)
  # The manual page with the version in its header, gzipped as installed.
  set(man ${KOTOSAGU_PACKAGE_DIR}/kotosagu.1)
  add_custom_command(
    OUTPUT ${man} ${man}.gz
    COMMAND ${CMAKE_COMMAND} -DMODE=man -DVERSION=${PROJECT_VERSION}
            -DSOURCE=${PROJECT_SOURCE_DIR}/kotosagu.1 -DOUTPUT=${man} -P ${KOTOSAGU_PACKAGE_FILE}
    DEPENDS ${PROJECT_SOURCE_DIR}/kotosagu.1 ${KOTOSAGU_PACKAGE_FILE}
    COMMENT "Writing the manual page of version ${PROJECT_VERSION}"
    VERBATIM)

  # The Debian package also needs its copyright file (the license) and a
  # changelog in Debian's form. They go into that package only, not into a
  # plain cmake --install.
  set(KOTOSAGU_PACKAGE_CONTACT "the Kotosagu authors <authors@kotosagu.invalid>"
      CACHE STRING "Maintainer of the Debian package, as: name <address>")
  # Dated at the packages' time, above.
  string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  file(CONFIGURE OUTPUT ${KOTOSAGU_PACKAGE_DIR}/changelog CONTENT
"kotosagu (${PROJECT_VERSION}) unstable; urgency=medium

  * Kotosagu ${PROJECT_VERSION}, packaged with CPack.

 -- ${KOTOSAGU_PACKAGE_CONTACT}  ${changelog_date}
")
  add_custom_command(
    OUTPUT ${KOTOSAGU_PACKAGE_DIR}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -DMODE=gzip -DSOURCE=${KOTOSAGU_PACKAGE_DIR}/changelog
            -DOUTPUT=${KOTOSAGU_PACKAGE_DIR}/changelog.gz -P ${KOTOSAGU_PACKAGE_FILE}
    DEPENDS ${KOTOSAGU_PACKAGE_DIR}/changelog ${KOTOSAGU_PACKAGE_FILE}
    VERBATIM)
  set(docs ${man} ${man}.gz ${KOTOSAGU_PACKAGE_DIR}/changelog.gz)

  install(TARGETS kotosagu RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${man}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # Where the README's links to them lead.
  install(FILES ${PROJECT_SOURCE_DIR}/docs/design.md ${PROJECT_SOURCE_DIR}/docs/performance.md
          DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright
          COMPONENT debian EXCLUDE_FROM_ALL)
  install(FILES ${KOTOSAGU_PACKAGE_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR}
          COMPONENT debian EXCLUDE_FROM_ALL)
endif()
# Built with the program, so that any build of it can be installed.
add_custom_target(kotosagu_docs DEPENDS ${docs})
add_dependencies(kotosagu kotosagu_docs)

set(CPACK_PACKAGE_VENDOR "the Kotosagu authors")
set(CPACK_PACKAGE_CONTACT "${KOTOSAGU_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find text in Shift-JIS files, loosely")
set(CPACK_PACKAGE_DESCRIPTION
"Kotosagu walks the directory trees it is given and prints PATH (LINE) for
every place where the search string occurs in a Shift-JIS (code page 932)
file. It compares loosely: full- and half-width forms, upper and lower case,
hiragana and katakana, and kana with or without voiced marks count as the
same character, and spaces and line breaks in the text are skipped.")
# Packages hold the program without its symbol table, whatever the build.
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends comes from the shared libraries the program links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Read by cpack for each package it makes: it adds the Debian files.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_options.cmake)
set(CPACK_KOTOSAGU_BUILD_DIR ${PROJECT_BINARY_DIR})
set(CPACK_KOTOSAGU_SOURCE_DATE_EPOCH ${KOTOSAGU_SOURCE_DATE_EPOCH})
include(CPack)
