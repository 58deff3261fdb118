# Paint time per frame of the board while panning and zooming, with heavy panels in all six
# cards. Needs a QApplication (offscreen unless QT_QPA_PLATFORM says otherwise, e.g. xcb under
# Xvfb).
if(TARGET quorvane_board)
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  quorvane_add_bench(bench_board SOURCES board_bench.cpp LIBS quorvane_board Qt6::Widgets)
endif()
