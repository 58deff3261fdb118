# nlohmann/json for a cross build: the library is headers only, so the build machine's copy
# serves. It is seen through a folder that holds nothing else; adding all of /usr/include
# would put the build machine's C headers before the cross compiler's own.
if(NOT TARGET nlohmann_json::nlohmann_json)
  find_path(QUORVANE_HOST_NLOHMANN_INCLUDE nlohmann/json.hpp
    PATHS /usr/include /usr/local/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT QUORVANE_HOST_NLOHMANN_INCLUDE)
    set(nlohmann_json_FOUND FALSE)
    set(nlohmann_json_NOT_FOUND_MESSAGE "nlohmann/json.hpp not found (apt-get install nlohmann-json3-dev)")
    return()
  endif()
  set(staged ${CMAKE_BINARY_DIR}/cross-headers)
  file(MAKE_DIRECTORY ${staged})
  file(CREATE_LINK ${QUORVANE_HOST_NLOHMANN_INCLUDE}/nlohmann ${staged}/nlohmann SYMBOLIC)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${staged})
endif()
