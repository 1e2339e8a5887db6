project_benchmark(cdt SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/cdt/cdt_bench.cpp DEPS scene_objects scene_core)
