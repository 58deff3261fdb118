# The icon and the version information compiled into a Windows executable
# (packaging/windows/quorvane.rc.in); nothing elsewhere.
#   quorvane_windows_resources(TARGET NAME DESCRIPTION)
function(quorvane_windows_resources target name description)
  if(NOT WIN32)
    return()
  endif()
  set(QUORVANE_WINDOWS_ICON ${PROJECT_SOURCE_DIR}/packaging/windows/quorvane.ico)
  set(QUORVANE_WINDOWS_NAME ${name})
  set(QUORVANE_WINDOWS_DESCRIPTION ${description})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/quorvane.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
