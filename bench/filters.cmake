project_benchmark(filters SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/filters/filters_bench.cpp DEPS scene_startup scene_objects scene_core)
