# Storage benchmarks on a real database file: whole-workspace save and load, the one-
# employee incremental save, and a backup round trip of five large workspaces.
if(TARGET quorvane_persistence)
  find_package(Qt6 REQUIRED COMPONENTS Core)
  quorvane_add_bench(bench_persistence SOURCES persistence_bench.cpp LIBS quorvane_persistence Qt6::Core)
endif()
