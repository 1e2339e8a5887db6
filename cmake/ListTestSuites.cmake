# Run by ctest (see TestSuites.cmake): lists the suites of one GoogleTest
# program and writes a ctest file with one test per suite.
#   -Dprogram= -Dprefix= -Dworking_directory= -Dlabels=a,b -Dresource_lock=
#   -Dlist_file=
execute_process(COMMAND "${program}" --gtest_list_tests
  WORKING_DIRECTORY "${working_directory}"
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result
  TIMEOUT 120)
if(NOT result EQUAL 0)
  message(WARNING "${program} --gtest_list_tests failed (${result}): ${errors}")
  file(REMOVE "${list_file}")
  return()
endif()

# A suite counts as skipped only when every test in it skipped: nothing
# passed, the skipped ones are listed, and no "FAILED" list follows.
set(all_skipped "\\[  PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\] [0-9]+ tests?, listed below:\n(\\[  SKIPPED \\] [^\n]*\n)*\n*( *YOU HAVE [0-9]+ DISABLED TESTS?\n*)?$")

string(REPLACE "," ";" labels "${labels}")
set(properties "WORKING_DIRECTORY [==[${working_directory}]==] LABELS [==[${labels}]==] SKIP_REGULAR_EXPRESSION [==[${all_skipped}]==]")
if(resource_lock)
  string(APPEND properties " RESOURCE_LOCK [==[${resource_lock}]==]")
endif()

# Suite lines start in the first column and end in "." (a typed suite adds
# "  # TypeParam = ..."); test lines are indented.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(content "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
    set(suite "${CMAKE_MATCH_1}")
    set(name "${prefix}${suite}")
    string(APPEND content
      "add_test([==[${name}]==] [==[${program}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES ${properties})\n")
  endif()
endforeach()
file(WRITE "${list_file}" "${content}")
