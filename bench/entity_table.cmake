project_benchmark(entity_table SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/entity_table/entity_table_bench.cpp DEPS world)
