project_benchmark(view SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/view/view_bench.cpp DEPS world)
