project_benchmark(mesh SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mesh/mesh_bench.cpp DEPS scene_startup scene_geometry scene_model scene_core)
