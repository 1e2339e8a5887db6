project_benchmark(shipped_world SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/shipped_world/shipped_world_bench.cpp
                  DEPS tools_converter_zev world assets_manager core)
target_compile_definitions(bench_shipped_world PRIVATE PROJECT_DATA_DIR="${PROJECT_SOURCE_DIR}/data")
