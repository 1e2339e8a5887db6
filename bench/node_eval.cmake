project_benchmark(node_eval SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/node_eval/node_eval_bench.cpp DEPS scene_startup scene_objects scene_core)
