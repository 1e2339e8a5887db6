project_benchmark(zev_file SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/zev_file/zev_file_bench.cpp
                  DEPS scene_io_zevfile scene_core ZLIB::ZLIB)
