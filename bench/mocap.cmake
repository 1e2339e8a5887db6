project_benchmark(mocap SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mocap/mocap_bench.cpp
  DEPS scene_formats_motion scene_startup scene_io scene_objects scene_core)
