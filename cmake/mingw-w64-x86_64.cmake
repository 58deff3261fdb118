# Cross build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64). Used with
# -DQUORVANE_CORE_ONLY=ON: the window-free core, the platform layer and the calculator; see
# tools/windows-calc.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
# The posix thread model: std::mutex and std::thread, which the win32 model of GCC 12 lacks.
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained .exe: the C++ runtime and the thread library linked in, no DLLs to
# carry beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Header-only libraries of the build machine that the cross build may use.
set(nlohmann_json_DIR ${CMAKE_CURRENT_LIST_DIR}/cross-packages CACHE PATH "")
