project_benchmark(name_clash SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/name_clash/name_clash_bench.cpp DEPS scene_startup scene_io scene_objects scene_core)
