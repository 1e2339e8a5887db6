project_benchmark(plants SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/plants/plants_bench.cpp DEPS world_environment world_terrain world assets_manager)
