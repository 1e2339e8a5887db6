project_benchmark(world_save SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/world_save/world_save_bench.cpp
                  DEPS tools_converter_zev world assets_manager core)
target_compile_definitions(bench_world_save PRIVATE PROJECT_DATA_DIR="${PROJECT_SOURCE_DIR}/data")
