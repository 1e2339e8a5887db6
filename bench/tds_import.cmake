# 3DS import of the real files in tests/data/models/3ds and of generated
# files: a few large meshes (0.1M and 1M vertices in all) and thousands of
# small ones (2,660 and 26,600 meshes), with UVs and smoothing groups;
# compared with the Debian 3DS reader when installed (scripts/install-deps.sh
# --bench, which the full build runs).
set(tds_import_sources ${CMAKE_CURRENT_SOURCE_DIR}/tds_import/tds_import_bench.cpp)
find_path(LIB3DS_INCLUDE_DIR lib3ds/file.h)
find_library(LIB3DS_LIBRARY 3ds)
if(LIB3DS_INCLUDE_DIR AND LIB3DS_LIBRARY)
  list(APPEND tds_import_sources ${CMAKE_CURRENT_SOURCE_DIR}/tds_import/tds_import_peer.cpp)
endif()
project_benchmark(tds_import SOURCES ${tds_import_sources}
  DEPS scene_formats_3ds_plugins scene_formats_3ds scene_startup scene_io scene_objects scene_core)
target_compile_definitions(bench_tds_import PRIVATE TDS_REAL_FILES_DIR="${PROJECT_SOURCE_DIR}/tests/data/models/3ds")
if(LIB3DS_INCLUDE_DIR AND LIB3DS_LIBRARY)
  target_include_directories(bench_tds_import PRIVATE ${LIB3DS_INCLUDE_DIR})
  target_link_libraries(bench_tds_import PRIVATE ${LIB3DS_LIBRARY})
endif()
