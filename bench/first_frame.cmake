project_benchmark(first_frame SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/first_frame/first_frame_bench.cpp
                  DEPS tools_converter_zev world render assets_manager platform_gfxkit platform core)
target_compile_definitions(bench_first_frame PRIVATE PROJECT_DATA_DIR="${PROJECT_SOURCE_DIR}/data")
