project_benchmark(kernel_containers SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/kernel_containers/kernel_containers_bench.cpp
                  DEPS scene_objects scene_core)
