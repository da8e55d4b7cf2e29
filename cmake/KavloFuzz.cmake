# Fuzz targets: every Tests/Fuzz/<name>.cpp is one program, bin/Fuzz.<name>,
# linked with every library of the tree; seeds live in Tests/Fuzz/Corpus/<name>/.
# With KAVLO_FUZZ (clang only) the programs are libFuzzer's and every library
# carries the fuzzer's coverage instrumentation (scripts/fuzz.sh). Otherwise
# they take the replay driver of Tests/Support/FuzzReplay.cpp, so the test
# build compiles every target and CTest replays each one's seeds (those of
# Tests/Fuzz/FixtureSeeds.txt too) as Fuzz.<name>.ReplaysItsCorpus.
option(KAVLO_FUZZ "Build the libFuzzer targets of Tests/Fuzz (clang only)" OFF)
if(KAVLO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KAVLO_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# The seed folders of the named target: its corpus and its fixture seeds.
function(kavlo_fuzz_seeds name out_var)
  set(seeds ${PROJECT_SOURCE_DIR}/Tests/Fuzz/Corpus/${name})
  set(list_file ${PROJECT_SOURCE_DIR}/Tests/Fuzz/FixtureSeeds.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
  file(STRINGS ${list_file} lines REGEX "^${name} ")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[^ ]+ +" "" folder "${line}")
    list(APPEND seeds ${PROJECT_SOURCE_DIR}/${folder})
  endforeach()
  set(${out_var} ${seeds} PARENT_SCOPE)
endfunction()

function(kavlo_add_fuzz_targets)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/Tests/Fuzz/*.cpp)
  foreach(source IN LISTS sources)
    get_filename_component(name ${source} NAME_WE)
    set(target Fuzz.${name})
    add_executable(${target} ${source})
    target_compile_options(${target} PRIVATE ${KAVLO_WARNINGS})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/Tests)
    target_link_libraries(${target} PRIVATE KavloCore KavloYAML KavloHttpClient KavloCommandLine KavloVBScript)
    # The runner's targets take its modules' objects (not its library,
    # which links the published libraries).
    if(name MATCHES "^Runner")
      target_sources(${target} PRIVATE $<TARGET_OBJECTS:KavloRunner>)
    endif()
    # Targets of .NET hosting read nothing in a build without it.
    if(KAVLO_WITH_MONO)
      target_compile_definitions(${target} PRIVATE KAVLO_WITH_MONO)
    endif()
    kavlo_use_sanitizer_defaults(${target})
    if(KAVLO_FUZZ)
      target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    else()
      target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/Tests/Support/FuzzReplay.cpp)
      kavlo_fuzz_seeds(${name} seeds)
      add_test(NAME ${target}.ReplaysItsCorpus COMMAND ${target} ${seeds})
      set_tests_properties(${target}.ReplaysItsCorpus PROPERTIES LABELS ${target})
    endif()
  endforeach()
endfunction()
