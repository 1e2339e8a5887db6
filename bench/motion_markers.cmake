project_benchmark(motion_markers SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/motion_markers/motion_markers_bench.cpp
                  DEPS scene_formats_motion scene_startup scene_io scene_objects scene_core)
