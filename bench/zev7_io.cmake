project_benchmark(zev7_io SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/zev7_io/zev7_io_bench.cpp
                  ${CMAKE_CURRENT_SOURCE_DIR}/zev7_io/zev7_shape_completion_bench.cpp
                  ${CMAKE_CURRENT_SOURCE_DIR}/zev7_io/zev7_converter_scene_bench.cpp
                  ${CMAKE_CURRENT_SOURCE_DIR}/zev7_io/zev7_deflated_arrays_bench.cpp
                  DEPS scene_startup scene_formats_zev7 support_scene_samples scene_io scene_objects scene_core ZLIB::ZLIB)
