project_benchmark(world_update SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/world_update/world_update_bench.cpp DEPS world)
