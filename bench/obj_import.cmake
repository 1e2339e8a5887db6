# OBJ import of 1M triangles with UVs and normals, and of files named in
# BENCH_OBJ_FILES (read and written back); compared with the Debian OBJ
# reader when installed (scripts/install-deps.sh --bench, which the full
# build runs).
set(obj_import_sources ${CMAKE_CURRENT_SOURCE_DIR}/obj_import/obj_import_bench.cpp)
find_path(TINYOBJLOADER_INCLUDE_DIR tiny_obj_loader.h)
find_library(TINYOBJLOADER_LIBRARY tinyobjloader)
if(TINYOBJLOADER_INCLUDE_DIR AND TINYOBJLOADER_LIBRARY)
  list(APPEND obj_import_sources ${CMAKE_CURRENT_SOURCE_DIR}/obj_import/obj_import_peer.cpp)
endif()
project_benchmark(obj_import SOURCES ${obj_import_sources}
  DEPS scene_formats_obj scene_startup scene_io scene_objects scene_core)
if(TINYOBJLOADER_INCLUDE_DIR AND TINYOBJLOADER_LIBRARY)
  target_include_directories(bench_obj_import PRIVATE ${TINYOBJLOADER_INCLUDE_DIR})
  target_link_libraries(bench_obj_import PRIVATE ${TINYOBJLOADER_LIBRARY})
endif()
