# The data-entry cards with 2,000 employees: choosing an employee, one keystroke in an
# amount field, and a 10,000-employee CSV import, each with the roster and the salary entry
# card on screen. Needs a QApplication (offscreen unless QT_QPA_PLATFORM says otherwise).
if(TARGET quorvane_panels)
  find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
  quorvane_add_bench(bench_panels_entry SOURCES panels_entry_bench.cpp
    LIBS quorvane_panels Qt6::Widgets Qt6::Test)
endif()
