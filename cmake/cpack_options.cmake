# Read by cpack before it makes each package. The Debian package holds what
# a plain install holds and the files of the "debian" component, and its
# Depends must come from dpkg-shlibdeps (Debian's dpkg-dev), never be empty.
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(KOTOSAGU_SHLIBDEPS dpkg-shlibdeps)
  if(NOT KOTOSAGU_SHLIBDEPS)
    message(FATAL_ERROR "The Debian package needs dpkg-shlibdeps: apt-get install dpkg-dev")
  endif()
  set(CPACK_INSTALL_CMAKE_PROJECTS
      "${CPACK_KOTOSAGU_BUILD_DIR};kotosagu;ALL;/"
      "${CPACK_KOTOSAGU_BUILD_DIR};kotosagu;debian;/")
endif()
