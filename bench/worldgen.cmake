project_benchmark(worldgen SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/worldgen/worldgen_bench.cpp DEPS world_terrain world assets_manager)
