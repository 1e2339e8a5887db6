# The archives are made with the archive tests' writer.
project_benchmark(alembic_import
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/alembic_import/alembic_import_bench.cpp
          ${PROJECT_SOURCE_DIR}/tests/scene/formats/alembic/archive/abc_test_writer.cpp
  DEPS scene_formats_alembic_import scene_startup scene_objects scene_core)
