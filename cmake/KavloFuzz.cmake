# libFuzzer targets: every Tests/Fuzz/<name>.cpp is one target, bin/Fuzz.<name>,
# linked with every library of the tree; seeds live in Tests/Fuzz/Corpus/<name>/.
# Needs clang; every library then carries the fuzzer's coverage instrumentation.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "KAVLO_FUZZ needs clang (CC=clang CXX=clang++)")
endif()
add_compile_options(-fsanitize=fuzzer-no-link)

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
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    # Targets of .NET hosting read nothing in a build without it.
    if(KAVLO_WITH_MONO)
      target_compile_definitions(${target} PRIVATE KAVLO_WITH_MONO)
    endif()
    kavlo_use_sanitizer_defaults(${target})
  endforeach()
endfunction()
