project_benchmark(curve_node_filters SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/curve_node_filters/curve_node_filters_bench.cpp
                  DEPS scene_objects scene_core)
