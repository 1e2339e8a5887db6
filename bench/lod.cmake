project_benchmark(lod SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/lod/lod_bench.cpp DEPS world_terrain world assets_manager geometry platform)
