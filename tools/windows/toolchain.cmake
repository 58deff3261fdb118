# The Windows program's cross build against the dependency prefix that prefix.sh makes:
#   cmake -DCMAKE_TOOLCHAIN_FILE=tools/windows/toolchain.cmake -DQUORVANE_WINDOWS_PREFIX=DIR
include(${CMAKE_CURRENT_LIST_DIR}/recipe/mingw.cmake)

# Header-only libraries of the build machine that the cross build may use.
set(nlohmann_json_DIR ${CMAKE_CURRENT_LIST_DIR}/../../cmake/cross-packages CACHE PATH "")
# pkg-config looks in the prefix alone.
if(QUORVANE_WINDOWS_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} "${QUORVANE_WINDOWS_PREFIX}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
endif()
