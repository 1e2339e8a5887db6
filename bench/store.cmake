project_benchmark(store SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/store/store_bench.cpp DEPS world)
