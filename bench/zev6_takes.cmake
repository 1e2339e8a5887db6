project_benchmark(zev6_takes SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/zev6_takes/zev6_takes_bench.cpp
                  DEPS scene_startup scene_formats_zev6 scene_formats_zev7 scene_io scene_objects scene_core)
