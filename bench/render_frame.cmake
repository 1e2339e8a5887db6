project_benchmark(render_frame SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/render_frame/render_frame_bench.cpp DEPS render platform)
