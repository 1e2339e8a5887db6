project_benchmark(shipped_draw SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/shipped_draw/shipped_draw_bench.cpp
                  DEPS tools_converter_zev world render assets_manager platform_gfxkit platform core)
target_compile_definitions(bench_shipped_draw PRIVATE PROJECT_DATA_DIR="${PROJECT_SOURCE_DIR}/data")
