# Skin deformation of 1M points with 4 influences each, against a plain
# linear blend of the same matrices.
project_benchmark(export_deform SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/export_deform/export_deform_bench.cpp
  DEPS scene_formats_export scene_startup scene_io scene_objects scene_core)
