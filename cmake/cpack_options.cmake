# Read by cpack before it makes each package. Its files get the time the
# build chose (packaging.cmake), unless SOURCE_DATE_EPOCH names one. The
# Debian package holds what a plain install holds and the files of the
# "debian" component, and its Depends must come from dpkg-shlibdeps
# (Debian's dpkg-dev), never be empty.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_KOTOSAGU_SOURCE_DATE_EPOCH})
endif()
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(KOTOSAGU_SHLIBDEPS dpkg-shlibdeps)
  if(NOT KOTOSAGU_SHLIBDEPS)
    message(FATAL_ERROR "The Debian package needs dpkg-shlibdeps: apt-get install dpkg-dev")
  endif()
  set(CPACK_INSTALL_CMAKE_PROJECTS
      "${CPACK_KOTOSAGU_BUILD_DIR};kotosagu;ALL;/"
      "${CPACK_KOTOSAGU_BUILD_DIR};kotosagu;debian;/")
endif()
