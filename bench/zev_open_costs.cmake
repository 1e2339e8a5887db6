project_benchmark(zev_open_costs SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/zev_open_costs/zev_open_costs_bench.cpp
                  DEPS scene_io_zevfile scene_core)
