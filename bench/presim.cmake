project_benchmark(presim SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/presim/presim_bench.cpp DEPS world)
