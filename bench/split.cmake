project_benchmark(split SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/split/split_bench.cpp DEPS geometry)
