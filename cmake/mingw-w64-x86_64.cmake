# Cross-compiling for 64-bit Windows with MinGW-w64 (Debian: g++-mingw-w64-x86-64):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The program is linked statically, so kotosagu.exe needs no MinGW runtime
# files beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KOTOSAGU_MINGW_PREFIX x86_64-w64-mingw32)
# The posix-threads variant where it is installed under that name: the
# win32-threads one has no std::mutex, which GoogleTest needs. Otherwise the
# default compiler of the triple.
find_program(KOTOSAGU_MINGW_CXX NAMES ${KOTOSAGU_MINGW_PREFIX}-g++-posix
                                      ${KOTOSAGU_MINGW_PREFIX}-g++ REQUIRED)
set(CMAKE_CXX_COMPILER ${KOTOSAGU_MINGW_CXX})
# Only for projects built with this file that have C sources (GoogleTest).
string(REGEX REPLACE "g\\+\\+(-[a-z0-9]+)?$" "gcc\\1" KOTOSAGU_MINGW_CC ${KOTOSAGU_MINGW_CXX})
set(CMAKE_C_COMPILER ${KOTOSAGU_MINGW_CC})
set(CMAKE_RC_COMPILER ${KOTOSAGU_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KOTOSAGU_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
