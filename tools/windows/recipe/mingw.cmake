# Cross build for 64-bit Windows with Debian's MinGW-w64 (the posix thread model, for
# std::thread and std::mutex), against a dependency prefix given as
# -DQUORVANE_WINDOWS_PREFIX=DIR (or in the environment of the same name).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)

if(NOT QUORVANE_WINDOWS_PREFIX AND DEFINED ENV{QUORVANE_WINDOWS_PREFIX})
  set(QUORVANE_WINDOWS_PREFIX "$ENV{QUORVANE_WINDOWS_PREFIX}")
endif()
# Try-compile projects run with their own cache: hand the prefix on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUORVANE_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
if(QUORVANE_WINDOWS_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH "${QUORVANE_WINDOWS_PREFIX}")
  list(PREPEND CMAKE_PREFIX_PATH "${QUORVANE_WINDOWS_PREFIX}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Qt's build tools (moc, rcc, uic) are the build machine's: its Qt is the same version.
set(QT_HOST_PATH /usr CACHE PATH "")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
