project_benchmark(deform SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/deform/deform_bench.cpp DEPS scene_startup scene_animation scene_model scene_geometry scene_core)
