project_benchmark(scene_build SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/scene_build/scene_build_bench.cpp DEPS scene_startup scene_objects scene_core)
