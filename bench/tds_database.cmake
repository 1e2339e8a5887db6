project_benchmark(tds_database SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tds_database/tds_database_bench.cpp DEPS scene_formats_3ds scene_core)
