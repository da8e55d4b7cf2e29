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
# case Install.PackageAsksForWhatTheHeadersInclude). Folders named in EXCLUDE (relative to the caller) hold
# another library's sources and are left out. PUBLISHED names the headers
# (relative to the caller) that make the library's published interface: the
# only ones installed, and what the installed library exports.
#   kavlo_add_library(<target> OUTPUT_NAME <name> DIRS <dir>... [EXCLUDE <dir>...]
#                     [LIBS <lib>...] [PRIVATE_LIBS <lib>...] PUBLISHED <header>...)
function(kavlo_add_library target)
  cmake_parse_arguments(ARG "" "OUTPUT_NAME" "DIRS;EXCLUDE;LIBS;PRIVATE_LIBS;PUBLISHED" ${ARGN})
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
  add_library(${target} SHARED ${sources})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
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

# One test executable per folder of Tests/: every *.cpp of the folder except
# *.Bench.cpp, which go into a Google Benchmark executable that CTest never runs
# (built when KAVLO_BUILD_BENCHMARKS is on).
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
    add_executable(${target} ${test_sources})
    target_compile_options(${target} PRIVATE ${KAVLO_WARNINGS})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/Tests)
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} KavloTestPaths GTest::gmock GTest::gtest_main)
    # The sources of a folder compile together, eight to a translation unit, so
    # gtest and the engine's headers are parsed once per eight tests instead of
    # once per test: names a test source keeps to itself must be unique in its
    # folder. GCC takes a fixture in an anonymous namespace for one declared
    # in a header there, and warns. (A precompiled gtest header measured slower
    # with GCC 12: each source still instantiates gtest's templates, and
    # loading the 130 MB header costs what the parse saved.)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    kavlo_use_sanitizer_defaults(${target})
    # Listing the tests of an instrumented executable on a busy machine can take
    # longer than CMake's 5 seconds. The label names the program (see below).
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST TEST_PREFIX "${name}." DISCOVERY_TIMEOUT 120
      PROPERTIES LABELS ${target})
  endif()

  if(bench_sources AND KAVLO_BUILD_BENCHMARKS)
    set(target Bench.${name})
    add_executable(${target} ${bench_sources})
    target_compile_options(${target} PRIVATE ${KAVLO_WARNINGS})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/Tests)
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} benchmark::benchmark_main)
  endif()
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
