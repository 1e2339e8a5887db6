# 3DS export of 1,000 and 5,000 animated cubes over 300 frames.
project_benchmark(tds_export SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tds_export/tds_export_bench.cpp
  DEPS scene_formats_3ds_plugins scene_formats_3ds scene_startup scene_io scene_objects scene_core)
