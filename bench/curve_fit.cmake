project_benchmark(curve_fit SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/curve_fit/curve_fit_bench.cpp DEPS scene_startup scene_objects scene_core)
