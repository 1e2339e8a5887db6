include(${CMAKE_CURRENT_LIST_DIR}/TestSuites.cmake)

# Libraries compile several sources per compiler run (unity batches), which
# roughly halves a cold build. File-local names (anonymous namespaces,
# `static`) of one folder therefore meet: name helpers for what they do, and
# share a helper two files need through a header. PROJECT_UNITY_LIBRARIES=OFF
# compiles each source on its own.
option(PROJECT_UNITY_LIBRARIES "Compile the sources of a library in unity batches" ON)
# Sources per unity batch, libraries and tests alike. Batches change as files
# come and go, so a clash can appear in a later build: configure once with a
# batch size of 0 (one batch per target) to see every clash at once.
set(PROJECT_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity batch")

function(project_library_build_speed target)
  set_target_properties(${target} PROPERTIES
    UNITY_BUILD ${PROJECT_UNITY_LIBRARIES}
    UNITY_BUILD_BATCH_SIZE ${PROJECT_UNITY_BATCH_SIZE})
  if(PROJECT_UNITY_LIBRARIES)
    # In a batch every source counts as included, so GCC (alone: clang has no
    # such option and warns of it) would warn about
    # each class with a member of a file-local type as if it were in a header.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# One static library per source folder. Sources are every .cpp of the folder
# (not its subfolders), so adding a file needs no edit here.
#   project_library(<target> DEPS <targets...>)
function(project_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    # A folder whose code has not arrived yet still gives a linkable target.
    set(sources ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${target} STATIC ${sources})
  project_library_build_speed(${target})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# Test programs dominate a cold build. In Release they compile at -O0 (the
# work they test is in the libraries, optimised as always; a third less
# compile time than -O1), several sources per compiler run (unity batches:
# headers parse and templates instantiate once per batch), over one
# precompiled header shared by all of them. PROJECT_UNITY_TESTS=OFF compiles each test
# source on its own, e.g. to check that every file includes what it uses.
option(PROJECT_UNITY_TESTS "Compile the sources of a test program in unity batches" ON)

# Test files share more per program (fixtures, matchers, the same container
# instantiations) than library files do, so their batches are larger.
set(PROJECT_TEST_UNITY_BATCH_SIZE 16 CACHE STRING "Test sources per unity batch")

function(project_test_build_speed target)
  set_target_properties(${target} PROPERTIES
    UNITY_BUILD ${PROJECT_UNITY_TESTS}
    UNITY_BUILD_BATCH_SIZE ${PROJECT_TEST_UNITY_BATCH_SIZE})
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-O0>)
  # Programs over the game's libraries get _REENTRANT from SDL2's flags; every
  # test program defines it, so all of them can share one precompiled header.
  target_compile_definitions(${target} PRIVATE _REENTRANT)
  if(PROJECT_UNITY_TESTS)
    # In a batch every test file counts as included, so GCC would warn about
    # each fixture in an anonymous namespace as if it were in a header.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# GoogleTest and the standard headers most test files include, compiled
# once for every test program: the header is built by a small object library
# with the test programs' own flags, and each program reuses it.
function(project_test_pch target)
  if(NOT TARGET test_pch)
    add_library(test_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
    target_link_libraries(test_pch PRIVATE GTest::gtest GTest::gmock)
    project_test_build_speed(test_pch)
    target_precompile_headers(test_pch PRIVATE
      <gtest/gtest.h> <algorithm> <chrono> <cmath> <cstdint> <cstring> <filesystem> <fstream>
      <functional> <map> <memory> <sstream> <stdexcept> <string> <thread> <vector>)
  endif()
  target_precompile_headers(${target} REUSE_FROM test_pch)
endfunction()

# Programs the test command builds (scripts/test.sh builds the target
# test_programs: these and the programs the tests run, not the benchmarks).
function(project_test_program target)
  set_property(GLOBAL APPEND PROPERTY PROJECT_TEST_PROGRAMS ${target})
endfunction()

# One GoogleTest executable per tests/ folder; ctest runs it once per suite,
# named after the source folder written with dots ("scene.core.ZevStringTest"),
# or once per test for DISPLAY folders ("platform.SdlWindowTest.<test>").
# DISPLAY marks suites that open windows: they share one virtual display, so
# they never run at the same time as each other (windows would overlap).
# A file whose file-local names clash with a neighbour's in its unity batch
# is listed under SEPARATE and compiles on its own.
#   project_tests(<dotted.prefix> DEPS <targets...> [LABELS <labels...>]
#                 [SEPARATE <files...>] [DISPLAY])
function(project_tests prefix)
  cmake_parse_arguments(ARG "DISPLAY" "" "DEPS;LABELS;SEPARATE" ${ARGN})
  set(lock_property "")
  if(ARG_DISPLAY)
    set(lock_property RESOURCE_LOCK display)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  string(REPLACE "." "_" target "tests_${prefix}")
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  project_test_build_speed(${target})
  project_test_pch(${target})
  project_test_program(${target})
  if(ARG_SEPARATE)
    set_source_files_properties(${ARG_SEPARATE} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  target_compile_definitions(${target} PRIVATE
    TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    PROJECT_DATA_DIR="${PROJECT_SOURCE_DIR}/data")
  if(ARG_DISPLAY)
    # Each test opens and closes its own windows and GL contexts: in one
    # process a later test could meet a display connection an earlier one
    # closed, so these keep a process per test.
    gtest_discover_tests(${target}
      TEST_PREFIX "${prefix}."
      DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES LABELS "${prefix};${ARG_LABELS}" ${lock_property})
  else()
    project_discover_suites(${target}
      PREFIX "${prefix}."
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      LABELS ${prefix} ${ARG_LABELS})
  endif()
endfunction()

# Benchmarks build with everything else and run outside the test command.
#   project_benchmark(<name> SOURCES <files...> DEPS <targets...>)
function(project_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(bench_${name} ${ARG_SOURCES})
  target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
