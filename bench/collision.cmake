project_benchmark(collision SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/collision/collision_bench.cpp DEPS world_systems world_terrain world assets_manager geometry)
