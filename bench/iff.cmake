project_benchmark(iff SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/iff/iff_bench.cpp DEPS scene_formats_iff scene_core)
