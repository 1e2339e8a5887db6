project_benchmark(frame SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/frame/frame_bench.cpp
                  DEPS tools_converter_zev world render assets_manager platform_gfxkit platform core)
target_compile_definitions(bench_frame PRIVATE PROJECT_DATA_DIR="${PROJECT_SOURCE_DIR}/data")
