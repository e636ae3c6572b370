# Registers a GoogleTest program with ctest one test suite per process
# (prefix.Suite, running Suite.*) instead of one process per case: most of
# a case's cost is the process start, and a suite's cases are written to
# run in order. Suites named after ISOLATED (or every suite, with
# ISOLATED_ALL) keep a process per case (prefix.Suite.Case), for cases that
# rely on a fresh process (process-wide state, signals, exit codes).
# The cases are listed when ctest starts, as gtest_discover_tests's
# PRE_TEST mode does, so a new case needs no reconfiguration.
#
#   tethyra_gtest_suites(<target> PREFIX <prefix> [ISOLATED_ALL]
#                        [ISOLATED <suite>...] [ENVIRONMENT <var=value>...])
set(TETHYRA_GTEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/GTestSuitesAdd.cmake)

function(tethyra_gtest_suites target)
  cmake_parse_arguments(arg "ISOLATED_ALL" "PREFIX" "ISOLATED;ENVIRONMENT" ${ARGN})
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites")
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT
"set(executable [==[$<TARGET_FILE:${target}>]==])
set(tests_file [==[${base}_tests.cmake]==])
if(EXISTS \"\${executable}\")
  if(NOT EXISTS \"\${tests_file}\" OR NOT \"\${tests_file}\" IS_NEWER_THAN \"\${executable}\"
     OR NOT \"\${tests_file}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")
    set(TEST_EXECUTABLE \"\${executable}\")
    set(TEST_PREFIX [==[${arg_PREFIX}]==])
    set(TEST_ISOLATED [==[${arg_ISOLATED}]==])
    set(TEST_ISOLATED_ALL [==[${arg_ISOLATED_ALL}]==])
    set(TEST_ENVIRONMENT [==[${arg_ENVIRONMENT}]==])
    set(CTEST_FILE \"\${tests_file}\")
    include([==[${TETHYRA_GTEST_SUITES_SCRIPT}]==])
  endif()
  include(\"\${tests_file}\")
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()
