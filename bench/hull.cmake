project_benchmark(hull SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/hull/hull_bench.cpp DEPS geometry)
