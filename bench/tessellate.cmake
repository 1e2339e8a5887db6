project_benchmark(tessellate SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tessellate/tessellate_bench.cpp DEPS scene_startup scene_objects scene_core)
