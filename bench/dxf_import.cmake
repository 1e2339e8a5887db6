# DXF import of 50k and 200k 3DFACEs with welding, and of files named in
# BENCH_DXF_FILES (read and written back); compared with the Debian DXF
# library collecting the faces when installed (scripts/install-deps.sh
# --bench, which the full build runs).
set(dxf_import_sources ${CMAKE_CURRENT_SOURCE_DIR}/dxf_import/dxf_import_bench.cpp)
find_path(DXFLIB_INCLUDE_DIR dxflib/dl_dxf.h)
find_library(DXFLIB_LIBRARY dxflib)
if(DXFLIB_INCLUDE_DIR AND DXFLIB_LIBRARY)
  list(APPEND dxf_import_sources ${CMAKE_CURRENT_SOURCE_DIR}/dxf_import/dxf_import_peer.cpp)
endif()
project_benchmark(dxf_import SOURCES ${dxf_import_sources}
  DEPS scene_formats_dxf scene_startup scene_io scene_objects scene_core)
if(DXFLIB_INCLUDE_DIR AND DXFLIB_LIBRARY)
  target_include_directories(bench_dxf_import SYSTEM PRIVATE ${DXFLIB_INCLUDE_DIR}/dxflib)
  target_link_libraries(bench_dxf_import PRIVATE ${DXFLIB_LIBRARY})
endif()
