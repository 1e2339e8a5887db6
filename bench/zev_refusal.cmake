project_benchmark(zev_refusal SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/zev_refusal/zev_refusal_bench.cpp
                  DEPS scene_io_zevfile support_scene_samples scene_core)
