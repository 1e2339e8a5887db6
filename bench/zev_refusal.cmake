project_benchmark(zev_refusal SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/zev_refusal/zev_refusal_bench.cpp
                  DEPS scene_io_zevfile scene_core)
