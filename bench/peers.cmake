# The toolkit's import against independent readers in one program (see
# bench/README.md). tinyobjloader, lib3ds, dxflib and assimp are benchmark-only
# Debian packages (scripts/build.sh installs them for the full build); each
# comparison builds only when its package is there, and nothing else links
# them. libxml2 and zlib are the project's own dependencies.
find_path(TINYOBJLOADER_INCLUDE_DIR tiny_obj_loader.h)
find_library(TINYOBJLOADER_LIBRARY tinyobjloader)
find_path(LIB3DS_INCLUDE_DIR lib3ds/file.h)
find_library(LIB3DS_LIBRARY 3ds)
find_path(DXFLIB_INCLUDE_DIR dxflib/dl_dxf.h)
find_library(DXFLIB_LIBRARY dxflib)
find_path(ASSIMP_INCLUDE_DIR assimp/Importer.hpp)
find_library(ASSIMP_LIBRARY assimp)
project_benchmark(peers SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/peers/peers_bench.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/peers/readers.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/peers/block_files.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/peers/compressed_arrays.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/peers/forked_run.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/peers/assimp_reader.cpp
  DEPS scene_formats_3ds_plugins scene_formats_3ds scene_startup scene_io scene_objects scene_core
       LibXml2::LibXml2 ZLIB::ZLIB)
target_compile_definitions(bench_peers PRIVATE PEERS_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
if(TINYOBJLOADER_INCLUDE_DIR AND TINYOBJLOADER_LIBRARY)
  target_compile_definitions(bench_peers PRIVATE PEERS_WITH_TINYOBJLOADER=1)
  target_include_directories(bench_peers SYSTEM PRIVATE ${TINYOBJLOADER_INCLUDE_DIR})
  target_link_libraries(bench_peers PRIVATE ${TINYOBJLOADER_LIBRARY})
endif()
if(LIB3DS_INCLUDE_DIR AND LIB3DS_LIBRARY)
  target_compile_definitions(bench_peers PRIVATE PEERS_WITH_LIB3DS=1)
  target_include_directories(bench_peers SYSTEM PRIVATE ${LIB3DS_INCLUDE_DIR})
  target_link_libraries(bench_peers PRIVATE ${LIB3DS_LIBRARY})
endif()
if(DXFLIB_INCLUDE_DIR AND DXFLIB_LIBRARY)
  target_compile_definitions(bench_peers PRIVATE PEERS_WITH_DXFLIB=1)
  target_include_directories(bench_peers SYSTEM PRIVATE ${DXFLIB_INCLUDE_DIR}/dxflib)
  target_link_libraries(bench_peers PRIVATE ${DXFLIB_LIBRARY})
endif()
if(ASSIMP_INCLUDE_DIR AND ASSIMP_LIBRARY)
  target_compile_definitions(bench_peers PRIVATE PEERS_WITH_ASSIMP=1)
  target_include_directories(bench_peers SYSTEM PRIVATE ${ASSIMP_INCLUDE_DIR})
  target_link_libraries(bench_peers PRIVATE ${ASSIMP_LIBRARY})
endif()
