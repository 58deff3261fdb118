# The version of the build machine's headers (NLOHMANN_JSON_VERSION_* in its headers).
find_path(QUORVANE_HOST_NLOHMANN_INCLUDE nlohmann/json.hpp
  PATHS /usr/include /usr/local/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
set(PACKAGE_VERSION 0)
foreach(header nlohmann/detail/abi_macros.hpp nlohmann/json.hpp)
  if(PACKAGE_VERSION STREQUAL "0" AND EXISTS ${QUORVANE_HOST_NLOHMANN_INCLUDE}/${header})
    file(STRINGS ${QUORVANE_HOST_NLOHMANN_INCLUDE}/${header} parts
      REGEX "^#define NLOHMANN_JSON_VERSION_(MAJOR|MINOR|PATCH) +[0-9]+")
    if(parts)
      string(REGEX REPLACE "[^;]*_(MAJOR|MINOR|PATCH) +([0-9]+)[^;]*" "\\2" numbers "${parts}")
      list(JOIN numbers "." PACKAGE_VERSION)
    endif()
  endif()
endforeach()
if(PACKAGE_VERSION VERSION_LESS PACKAGE_FIND_VERSION OR NOT PACKAGE_VERSION MATCHES "^3\\.")
  set(PACKAGE_VERSION_COMPATIBLE FALSE)
else()
  set(PACKAGE_VERSION_COMPATIBLE TRUE)
endif()
