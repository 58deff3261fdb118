# The application store with a 2,000-employee roster: one keystroke, the all-staff redraw
# after an edit, installing a workspace, and the memory the loaded store holds.
if(TARGET quorvane_state)
  find_package(Qt6 REQUIRED COMPONENTS Core)
  quorvane_add_bench(bench_state SOURCES state_bench.cpp LIBS quorvane_state Qt6::Core)
endif()
