project_benchmark(cmf_io SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/cmf_io/cmf_io_bench.cpp DEPS geometry)
