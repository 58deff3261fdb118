# The all-staff withholding summary with 2,000 employees: the refresh after one salary edit
# (one schedule and one row recomputed), the first build, roster changes, and the paint of
# one scrolled frame of the table. Needs a QApplication (offscreen unless QT_QPA_PLATFORM
# says otherwise).
if(TARGET quorvane_panels)
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  quorvane_add_bench(bench_panels_result SOURCES panels_result_bench.cpp
    LIBS quorvane_panels Qt6::Widgets)
endif()
