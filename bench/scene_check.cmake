project_benchmark(scene_check SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/scene_check/scene_check_bench.cpp DEPS scene_startup scene_objects scene_core)
