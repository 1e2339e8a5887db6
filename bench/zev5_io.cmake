project_benchmark(zev5_io SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/zev5_io/zev5_io_bench.cpp
                  DEPS scene_startup scene_formats_zev5 scene_io scene_io_zevfile scene_objects scene_core)
