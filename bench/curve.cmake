project_benchmark(curve SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/curve/curve_bench.cpp DEPS scene_objects scene_core)
