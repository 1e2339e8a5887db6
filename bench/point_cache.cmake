project_benchmark(point_cache SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/point_cache/point_cache_bench.cpp DEPS scene_cache)
