# Registers a GoogleTest program with ctest as one test per suite: ctest
# names "<prefix><Suite>", each running "<program> --gtest_filter=<Suite>.*".
# A process per suite rather than per test: starting a test program costs
# about as much as most tests do, and a cold run started five thousand.
# The suites are listed from the program when ctest starts and the program is
# newer than the list, as gtest_discover_tests(... DISCOVERY_MODE PRE_TEST).
#   project_discover_suites(<target> PREFIX <prefix> WORKING_DIRECTORY <dir>
#                           LABELS <labels...> [RESOURCE_LOCK <name>])
set(PROJECT_SUITE_LIST_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ListTestSuites.cmake)

function(project_discover_suites target)
  cmake_parse_arguments(ARG "" "PREFIX;WORKING_DIRECTORY;RESOURCE_LOCK" "LABELS" ${ARGN})
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  list(REMOVE_ITEM ARG_LABELS "")
  string(REPLACE ";" "," labels "${ARG_LABELS}")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(program \"$<TARGET_FILE:${target}>\")
if(EXISTS \"\${program}\")
  if(NOT EXISTS \"${list_file}\" OR \"\${program}\" IS_NEWER_THAN \"${list_file}\")
    execute_process(COMMAND \"${CMAKE_COMMAND}\"
      \"-Dprogram=\${program}\"
      \"-Dprefix=${ARG_PREFIX}\"
      \"-Dworking_directory=${ARG_WORKING_DIRECTORY}\"
      \"-Dlabels=${labels}\"
      \"-Dresource_lock=${ARG_RESOURCE_LOCK}\"
      \"-Dlist_file=${list_file}\"
      -P \"${PROJECT_SUITE_LIST_SCRIPT}\")
  endif()
  if(EXISTS \"${list_file}\")
    include(\"${list_file}\")
  else()
    add_test(\"${ARG_PREFIX}NOT_LISTED\" \"\${program}\" --gtest_list_tests)
    set_tests_properties(\"${ARG_PREFIX}NOT_LISTED\" PROPERTIES WILL_FAIL TRUE)
  endif()
else()
  add_test(\"${ARG_PREFIX}NOT_BUILT\" \"\${program}\")
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
