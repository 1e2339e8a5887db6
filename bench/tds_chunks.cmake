project_benchmark(tds_chunks SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tds_chunks/tds_chunks_bench.cpp DEPS scene_formats_3ds scene_core)
