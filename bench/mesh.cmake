project_benchmark(mesh SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mesh/mesh_bench.cpp DEPS scene_startup scene_objects scene_core)
