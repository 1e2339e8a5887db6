project_benchmark(atmosphere SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/atmosphere/atmosphere_bench.cpp DEPS world_environment world)
