project_benchmark(triangulate SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/triangulate/triangulate_bench.cpp DEPS scene_startup scene_objects scene_core)
