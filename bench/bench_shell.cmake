# Start-up, year switching and responsiveness of the real main window over a real database.
if(TARGET quorvane_app_parts)
  find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
  quorvane_add_bench(bench_shell SOURCES shell_bench.cpp LIBS quorvane_app_parts Qt6::Widgets Qt6::Test)
  target_include_directories(bench_shell PRIVATE ${CMAKE_SOURCE_DIR}/src/app)
endif()
