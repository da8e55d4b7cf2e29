# Helpers shared by every CMakeLists of the tree.

# Warnings as errors where CI asks for them (scripts/test.sh, .ci/run), so a
# developer's build is never blocked by a new compiler's new warning.
option(KAVLO_WERROR "Treat warnings as errors" OFF)

set(KAVLO_WARNINGS -Wall -Wextra)
if(KAVLO_WERROR)
  list(APPEND KAVLO_WARNINGS -Werror)
endif()
# GCC 12's optimiser warns falsely about overlapping copies inside libstdc++
# when a literal is joined to a moved string ("x" + std::move(s)).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND KAVLO_WARNINGS $<$<NOT:$<CONFIG:Debug>>:-Wno-restrict>)
endif()
# One set for the libraries, the tests, the benchmarks and the fuzz targets.
list(APPEND KAVLO_WARNINGS
    -Wshadow -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual -Wconversion)

# A shared library built from every .cpp below DIRS (relative to the caller),
# installed with its pkg-config file (see KavloInstall.cmake). LIBS reach
# the library's users too: the libraries its published headers include;
# PRIVATE_LIBS only the library itself, and a host never needs them (CTest
# case Install.PackageAsksForWhatTheHeadersInclude). Folders named in EXCLUDE (relative to the caller) are
# left out: another library's sources, or a part this build does without. PUBLISHED names the headers
# (relative to the caller) that make the library's published interface: the
# only ones installed, and what the installed library exports. The sources
# of a folder compile eight to a translation unit (kavlo_unity_sources);
# those named in ALONE (relative to the caller) compile on their own, for the
# source properties the caller gives them.
#   kavlo_add_library(<target> OUTPUT_NAME <name> DIRS <dir>... [EXCLUDE <dir>...]
#                     [ALONE <source>...] [LIBS <lib>...] [PRIVATE_LIBS <lib>...]
#                     PUBLISHED <header>...)
function(kavlo_add_library target)
  cmake_parse_arguments(ARG "" "OUTPUT_NAME" "DIRS;EXCLUDE;ALONE;LIBS;PRIVATE_LIBS;PUBLISHED" ${ARGN})
  set(globs)
  foreach(dir IN LISTS ARG_DIRS)
    cmake_path(ABSOLUTE_PATH dir NORMALIZE)
    cmake_path(APPEND dir "*.cpp" OUTPUT_VARIABLE glob)
    list(APPEND globs ${glob})
  endforeach()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${globs})
  foreach(dir IN LISTS ARG_EXCLUDE)
    cmake_path(ABSOLUTE_PATH dir NORMALIZE)
    cmake_path(APPEND dir "" OUTPUT_VARIABLE prefix)
    list(FILTER sources EXCLUDE REGEX "^${prefix}")
  endforeach()
  list(TRANSFORM ARG_ALONE PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  list(REMOVE_ITEM sources ${ARG_ALONE})
  kavlo_unity_sources(${target} units ${sources} BASE ${PROJECT_SOURCE_DIR}/Src)
  add_library(${target} SHARED ${units} ${ARG_ALONE})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
  kavlo_add_version_note(${target} lib${ARG_OUTPUT_NAME}.so "The ${ARG_OUTPUT_NAME} library")
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/Src>)
  # C sources (embedded third-party code) take none of the C++ warning options.
  target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${KAVLO_WARNINGS}>")
  # Calls inside a library bind to its own definitions (hosts never interpose
  # them), so the compiler may inline and call them directly.
  target_compile_options(${target} PRIVATE -fno-semantic-interposition)
  target_link_libraries(${target} PUBLIC ${ARG_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  list(TRANSFORM ARG_PUBLISHED PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  kavlo_install_library(${target} LIBS ${ARG_LIBS} PRIVATE_LIBS ${ARG_PRIVATE_LIBS} PUBLISHED ${ARG_PUBLISHED})
endfunction()

# Every test that runs a program of the build carries the program's target as
# its label, so that a build of a few targets runs just their tests
# (KAVLO_TEST_TARGETS of scripts/test.sh: ctest -L).

# The folders' suites that share one test program (named by
# kavlo_add_test_program), and the file that tells scripts/test.sh which
# program to build for a suite it is asked for.
set(KAVLO_TEST_PROGRAMS_FILE ${CMAKE_BINARY_DIR}/KavloTestPrograms.txt)
file(WRITE ${KAVLO_TEST_PROGRAMS_FILE} "")

# Puts the tests of the named suites (kavlo_add_test_suite's <name>) into the
# one test program <program>: each is linked once instead of once per
# folder. Their tests keep their names and their suite's label (Tests.<name>:
# scripts/test.sh asked for the program runs the labels of all its suites). Only folders that set up nothing for the
# whole process (a global test environment) and need no run-time options of
# their own may share a program; test names, and names a source does not
# keep to itself, must differ across them.
#   kavlo_add_test_program(<program> SUITES <name>...)
function(kavlo_add_test_program program)
  cmake_parse_arguments(ARG "" "" "SUITES" ${ARGN})
  foreach(suite IN LISTS ARG_SUITES)
    set_property(GLOBAL PROPERTY KAVLO_TEST_PROGRAM_OF_${suite} ${program})
  endforeach()
endfunction()

# Sets <out_var> to the translation units that compile the sources together,
# eight to a unit, in the order given, a unit holding sources of one folder
# only (a unity build): a name a source keeps to itself must be unique in
# its folder, and a source added changes only its folder's units. Each unit
# includes its
# sources by their path below BASE (the checkout unless given), a folder on
# the target's include path, which reaches the compiler relative to the
# build folder (KavloCompilerCache.cmake): CMake's own unity build names
# them by absolute path, which put the checkout's folder into every object,
# so the compiler cache could not serve them to another checkout.
#   kavlo_unity_sources(<target> <out_var> <source>... [BASE <dir>])
function(kavlo_unity_sources target out_var)
  cmake_parse_arguments(ARG "" "BASE" "" ${ARGN})
  if(NOT ARG_BASE)
    set(ARG_BASE ${PROJECT_SOURCE_DIR})
  endif()
  set(units)
  set(content)
  set(count 0)
  set(unit_folder)
  # An empty entry at the end writes the last unit.
  foreach(source IN LISTS ARG_UNPARSED_ARGUMENTS ITEMS "")
    cmake_path(GET source PARENT_PATH folder)
    if(count EQUAL 8 OR (count GREATER 0 AND NOT folder STREQUAL unit_folder))
      list(LENGTH units index)
      set(unit ${CMAKE_CURRENT_BINARY_DIR}/Unity/${target}.${index}.cpp)
      file(CONFIGURE OUTPUT ${unit} CONTENT "${content}")
      list(APPEND units ${unit})
      set(content)
      set(count 0)
    endif()
    if(source)
      cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${ARG_BASE} OUTPUT_VARIABLE relative)
      string(APPEND content "#include \"${relative}\"\n")
      math(EXPR count "${count} + 1")
      set(unit_folder ${folder})
    endif()
  endforeach()
  set(${out_var} ${units} PARENT_SCOPE)
endfunction()

# The test executable <target> with what every test program takes: the main
# of Tests/Support/TestMain.cpp and the sanitizers' defaults.
function(kavlo_add_test_executable target)
  add_executable(${target} ${ARGN})
  target_link_libraries(${target} PRIVATE KavloTestMain)
  kavlo_use_sanitizer_defaults(${target})
endfunction()

# The tests of one folder of Tests/: every *.cpp of the folder except
# *.Bench.cpp, which go into a Google Benchmark executable that CTest never runs
# (built when KAVLO_BUILD_BENCHMARKS is on). They make the test executable
# Tests.<name>, or, where kavlo_add_test_program put the suite into a
# program, an object library Tests.<name> linked into that program; either
# takes the folder's own target_* settings.
#   kavlo_add_test_suite(<name> LIBS <lib>...)
function(kavlo_add_test_suite name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB all_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(test_sources)
  set(bench_sources)
  foreach(source IN LISTS all_sources)
    if(source MATCHES "\\.Bench\\.cpp$")
      list(APPEND bench_sources ${source})
    else()
      list(APPEND test_sources ${source})
    endif()
  endforeach()

  if(test_sources)
    set(target Tests.${name})
    # The sources of a folder compile together, eight to a translation unit, so
    # gtest and the engine's headers are parsed once per eight tests instead of
    # once per test: names a test source keeps to itself must be unique in its
    # folder. GCC takes a fixture in an anonymous namespace for one declared
    # in a header there, and warns. (A precompiled gtest header measured slower
    # with GCC 12: each source still instantiates gtest's templates, and
    # loading the 130 MB header costs what the parse saved.)
    kavlo_unity_sources(${target} units ${test_sources})
    get_property(program GLOBAL PROPERTY KAVLO_TEST_PROGRAM_OF_${name})
    if(program)
      add_library(${target} OBJECT ${units})
      if(NOT TARGET ${program})
        kavlo_add_test_executable(${program})
      endif()
      target_link_libraries(${program} PRIVATE ${target})
      set_property(GLOBAL APPEND PROPERTY KAVLO_TEST_SUITES_OF_${program} ${target})
      file(APPEND ${KAVLO_TEST_PROGRAMS_FILE} "${target} ${program}\n")
    else()
      set(program ${target})
      kavlo_add_test_executable(${target} ${units})
    endif()
    target_compile_options(${target} PRIVATE ${KAVLO_WARNINGS})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/Tests ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_LIBS} KavloTestPaths GTest::gmock GTest::gtest)
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    # Instrumented, the tests' own code compiles in half the time without
    # optimisation; the engine they run keeps the sanitizer builds' -O1.
    if(kavlo_sanitizer_flags)
      target_compile_options(${target} PRIVATE -O0)
    endif()
    # The program lists the folder's tests alone (@<folder>, see TestMain.cpp).
    # Listing the tests of an instrumented executable on a busy machine can take
    # longer than CMake's 5 seconds. Instrumented programs run a suite per
    # process (KavloTestSuites.cmake).
    cmake_path(RELATIVE_PATH CMAKE_CURRENT_SOURCE_DIR BASE_DIRECTORY ${PROJECT_SOURCE_DIR}/Tests OUTPUT_VARIABLE folder)
    set_property(GLOBAL APPEND PROPERTY KAVLO_TEST_FOLDERS_OF_${program} ${folder})
    set_property(GLOBAL APPEND PROPERTY KAVLO_TEST_PROGRAMS ${program})
    if(kavlo_sanitizer_flags)
      kavlo_discover_test_suites(${program} PREFIX "${name}." FOLDER ${folder} LABEL ${target})
    else()
      gtest_discover_tests(${program} DISCOVERY_MODE PRE_TEST TEST_PREFIX "${name}." TEST_FILTER "@${folder}"
        DISCOVERY_TIMEOUT 120 PROPERTIES LABELS ${target})
    endif()
  endif()
  if(bench_sources AND KAVLO_BUILD_BENCHMARKS)
    set(target Bench.${name})
    add_executable(${target} ${bench_sources})
    target_compile_options(${target} PRIVATE ${KAVLO_WARNINGS})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/Tests)
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} benchmark::benchmark_main)
  endif()
endfunction()

# Completes the test programs once every folder's suite exists: a program
# that holds several suites is built after what their folders made them
# depend on (the modules their tests load), and every program gets the test
# that it defines no test outside its folders (CTest finds the tests folder
# by folder, so such a test would never run).
function(kavlo_complete_test_programs)
  get_property(programs GLOBAL PROPERTY KAVLO_TEST_PROGRAMS)
  list(REMOVE_DUPLICATES programs)
  foreach(program IN LISTS programs)
    get_property(folders GLOBAL PROPERTY KAVLO_TEST_FOLDERS_OF_${program})
    get_property(suites GLOBAL PROPERTY KAVLO_TEST_SUITES_OF_${program})
    foreach(suite IN LISTS suites)
      get_target_property(dependencies ${suite} MANUALLY_ADDED_DEPENDENCIES)
      if(dependencies)
        add_dependencies(${program} ${dependencies})
      endif()
    endforeach()
    list(TRANSFORM folders PREPEND "@")
    list(JOIN folders ":" patterns)
    string(REGEX REPLACE "^Tests\\." "" name ${program})
    add_test(NAME ${name}.EveryTestIsInItsFolders COMMAND ${program} --gtest_list_tests "--gtest_filter=*-${patterns}")
    set_tests_properties(${name}.EveryTestIsInItsFolders PROPERTIES LABELS ${program}
      FAIL_REGULAR_EXPRESSION "\n  [^ ]")
  endforeach()
endfunction()

# add_subdirectory for every folder below the caller that holds a CMakeLists.txt,
# nested ones included; those CMakeLists never add folders themselves.
function(kavlo_add_child_folders)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(list_file IN LISTS lists)
    get_filename_component(dir ${list_file} DIRECTORY)
    add_subdirectory(${dir})
  endforeach()
endfunction()
