project_benchmark(shipped_sources SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/shipped_sources/shipped_sources_bench.cpp
                  DEPS tools_converter_zev assets_manager world core)
target_compile_definitions(bench_shipped_sources PRIVATE PROJECT_DATA_DIR="${PROJECT_SOURCE_DIR}/data")
