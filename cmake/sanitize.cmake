# -DQUORVANE_SANITIZE=ON: every library, the program, the tools and the tests are built with
# AddressSanitizer and UBSan. Undefined behaviour stops the run like a memory fault does, so a
# passing suite means none was met; leaks are reported when a test ends.
if(QUORVANE_SANITIZE)
  if(QUORVANE_FUZZ)
    message(FATAL_ERROR "QUORVANE_FUZZ already builds with the sanitizers; use one of the two")
  endif()
  set(quorvane_sanitizers -fsanitize=address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  add_compile_options(${quorvane_sanitizers}
    # GCC's flow analysis sees the instrumentation and warns of uninitialised variables that
    # are not (std::variant members); the ordinary builds keep the warning.
    $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
  # For the few compile-time checks GCC cannot evaluate under UBSan.
  add_compile_definitions(QUORVANE_SANITIZE)
  add_link_options(-fsanitize=address,undefined)
endif()
