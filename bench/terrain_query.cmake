project_benchmark(terrain_query SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/terrain_query/terrain_query_bench.cpp DEPS world_terrain world assets_manager)
