project_benchmark(layer_array SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/layer_array/layer_array_bench.cpp DEPS scene_objects scene_core)
