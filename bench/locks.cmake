project_benchmark(locks SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/locks/locks_bench.cpp DEPS core)
