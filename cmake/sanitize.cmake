# -DQUORVANE_SANITIZE=ON: every library, the program, the tools and the tests are built with
# AddressSanitizer and UBSan. Undefined behaviour stops the run like a memory fault does, so a
# passing suite means none was met. Run the tests with
#   LSAN_OPTIONS=suppressions=<source>/tools/lsan.supp
# (the leaks listed there belong to the system libraries, not to this program).
if(QUORVANE_SANITIZE)
  if(QUORVANE_FUZZ)
    message(FATAL_ERROR "QUORVANE_FUZZ already builds with the sanitizers; use one of the two")
  endif()
  set(quorvane_sanitizers -fsanitize=address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  add_compile_options(${quorvane_sanitizers})
  # For the few compile-time checks GCC cannot evaluate under UBSan.
  add_compile_definitions(QUORVANE_SANITIZE)
  add_link_options(-fsanitize=address,undefined)
endif()
