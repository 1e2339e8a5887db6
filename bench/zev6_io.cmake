project_benchmark(zev6_io SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/zev6_io/zev6_io_bench.cpp
                  ${CMAKE_CURRENT_SOURCE_DIR}/zev6_io/zev6_import_bench.cpp
                  DEPS scene_startup scene_formats_zev6 scene_formats_zev7 support_scene_samples scene_io scene_objects scene_core)
