project_benchmark(converter SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/converter/model_converter_bench.cpp
                  DEPS tools_converter_zev support_scene_samples scene_formats_zev7 scene_startup scene_io scene_objects scene_core)
