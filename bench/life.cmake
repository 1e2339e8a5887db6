# The life report: its own main, no Google Benchmark (see bench/README.md).
add_executable(bench_life ${CMAKE_CURRENT_SOURCE_DIR}/life/life_report.cpp)
target_link_libraries(bench_life PRIVATE tools_converter_zev world assets_manager core)
target_compile_definitions(bench_life PRIVATE PROJECT_DATA_DIR="${PROJECT_SOURCE_DIR}/data")
