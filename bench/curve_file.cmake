project_benchmark(curve_file SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/curve_file/curve_file_bench.cpp DEPS scene_objects scene_core)
