project_benchmark(ai SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ai/ai_bench.cpp DEPS world_agents world_terrain world assets_manager geometry)
