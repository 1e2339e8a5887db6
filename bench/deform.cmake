project_benchmark(deform SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/deform/deform_bench.cpp DEPS scene_startup scene_objects scene_core)
