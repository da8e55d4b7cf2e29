# CTest's tests of a test folder run one gtest suite per process, for the
# sanitizer builds. An instrumented test program maps and relocates a
# library of a few hundred megabytes and scans it for leaks at its end:
# about a second a process, against a few milliseconds for most tests. So
# where gtest_discover_tests makes one CTest test per test, this makes one
# per suite, <prefix><suite>, whose process runs the suite's tests of the
# folder, named one by one, as the program run alone runs them. Like
# gtest_discover_tests(DISCOVERY_MODE PRE_TEST), the tests are listed when
# CTest starts, and again only after the program was built anew.

set(KAVLO_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

# At configure time: the folder's suites of <program> become tests when
# CTest reads the folder.
#   kavlo_discover_test_suites(<program> PREFIX <prefix> FOLDER <folder> LABEL <label>)
function(kavlo_discover_test_suites program)
  cmake_parse_arguments(ARG "" "PREFIX;FOLDER;LABEL" "" ${ARGN})
  set(tests_file ${CMAKE_CURRENT_BINARY_DIR}/${ARG_LABEL}.Suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${ARG_LABEL}.SuitesInclude.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT "include(\"${KAVLO_TEST_SUITES_SCRIPT}\")
kavlo_add_listed_test_suites(PROGRAM \"$<TARGET_FILE:${program}>\" PREFIX \"${ARG_PREFIX}\" FOLDER \"${ARG_FOLDER}\"
  LABEL \"${ARG_LABEL}\" WORKING_DIRECTORY \"${CMAKE_CURRENT_BINARY_DIR}\" TESTS_FILE \"${tests_file}\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# Quotes an argument for a CTest file.
function(kavlo_ctest_argument text out_var)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "$" "\\$" text "${text}")
  string(REPLACE ";" "\\;" text "${text}")
  set(${out_var} "\"${text}\"" PARENT_SCOPE)
endfunction()

# When CTest runs: lists the folder's tests (writing TESTS_FILE when the
# program is newer than it) and adds a test per suite.
function(kavlo_add_listed_test_suites)
  cmake_parse_arguments(ARG "" "PROGRAM;PREFIX;FOLDER;LABEL;WORKING_DIRECTORY;TESTS_FILE" "" ${ARGN})
  if(NOT EXISTS ${ARG_PROGRAM})
    # Not built (a build of other targets): CTest reports it not run.
    add_test(${ARG_PREFIX}NOT_BUILT ${ARG_PROGRAM})
    return()
  endif()
  if(NOT EXISTS ${ARG_TESTS_FILE} OR ${ARG_PROGRAM} IS_NEWER_THAN ${ARG_TESTS_FILE})
    execute_process(COMMAND ${ARG_PROGRAM} --gtest_list_tests --gtest_filter=@${ARG_FOLDER}
                    WORKING_DIRECTORY ${ARG_WORKING_DIRECTORY} TIMEOUT 120 RESULT_VARIABLE result
                    OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "${ARG_PROGRAM} could not list the tests of ${ARG_FOLDER} (${result}):\n${listing}${errors}")
    endif()
    kavlo_test_suites_file_content("${listing}" content)
    file(WRITE ${ARG_TESTS_FILE} "${content}")
  endif()
  include(${ARG_TESTS_FILE})
endfunction()

# The CTest lines of a listing (gtest's --gtest_list_tests: a suite's name
# ending in a dot, then its tests indented, either with a comment after
# '#'): a test per suite naming its tests, disabled ones left out as gtest
# leaves them out. Uses ARG_* of the caller.
function(kavlo_test_suites_file_content listing out_var)
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE " *#.*$" "" line "${line}")
    if(line MATCHES "^([^ ]+)\\.$")
      set(suite ${CMAKE_MATCH_1})
    elseif(line MATCHES "^  ([^ ]+)$" AND suite)
      set(test ${CMAKE_MATCH_1})
      if(NOT suite MATCHES "^DISABLED_" AND NOT test MATCHES "^DISABLED_")
        list(FIND suites ${suite} index)
        if(index EQUAL -1)
          list(LENGTH suites index)
          list(APPEND suites ${suite})
        endif()
        list(APPEND tests_${index} ${suite}.${test})
      endif()
    endif()
  endforeach()
  set(content)
  set(index 0)
  foreach(suite IN LISTS suites)
    list(JOIN tests_${index} ":" filter)
    math(EXPR index "${index} + 1")
    kavlo_ctest_argument("${ARG_PREFIX}${suite}" name)
    kavlo_ctest_argument("${ARG_PROGRAM}" program)
    kavlo_ctest_argument("--gtest_filter=${filter}" filter)
    kavlo_ctest_argument("${ARG_WORKING_DIRECTORY}" directory)
    kavlo_ctest_argument("${ARG_LABEL}" label)
    string(APPEND content "add_test(${name} ${program} ${filter})\n"
      "set_tests_properties(${name} PROPERTIES WORKING_DIRECTORY ${directory} LABELS ${label})\n")
  endforeach()
  set(${out_var} "${content}" PARENT_SCOPE)
endfunction()
