project_benchmark(connections SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/connections/connections_bench.cpp DEPS scene_core)
