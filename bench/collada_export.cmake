project_benchmark(collada_export SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/collada_export/collada_export_bench.cpp
  DEPS scene_formats_collada scene_startup scene_io scene_objects scene_core LibXml2::LibXml2)
