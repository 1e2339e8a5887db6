project_benchmark(objects SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/objects/objects_bench.cpp DEPS scene_core)
