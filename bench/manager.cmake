project_benchmark(manager SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/manager/manager_bench.cpp DEPS scene_startup scene_core)
