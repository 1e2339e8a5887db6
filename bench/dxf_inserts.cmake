# DXF drawings of n and 2n blocks, each placed once by an INSERT: the
# blocks are found through one index, so the time per insert stays flat.
project_benchmark(dxf_inserts SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/dxf_inserts/dxf_inserts_bench.cpp
  DEPS scene_formats_dxf scene_startup scene_io scene_objects scene_core)
