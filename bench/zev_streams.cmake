project_benchmark(zev_streams SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/zev_streams/zev_streams_bench.cpp
                  DEPS scene_io_zevfile scene_core)
