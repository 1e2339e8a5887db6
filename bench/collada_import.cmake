project_benchmark(collada_import SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/collada_import/collada_import_bench.cpp
  DEPS scene_formats_collada scene_startup scene_io scene_objects scene_core LibXml2::LibXml2)
