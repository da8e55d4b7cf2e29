# Two copies of a small project in different folders, built through one
# private cache: the second copy's build is served from the cache, a header
# changed in it is recompiled (the program prints the new value), and a
# cache that cannot be written leaves the build working without it.
#   cmake -DSOURCE_DIR=... -DCMAKE_DIR=... -DWORK_DIR=... -P CheckCompilerCache.cmake

include(${CMAKE_CURRENT_LIST_DIR}/../Support/RunCommand.cmake)

# Copies the project to <name>/ and builds it in <name>/build.
function(build_copy name)
  set(copy ${WORK_DIR}/${name})
  if(NOT EXISTS ${copy})
    file(MAKE_DIRECTORY ${copy})
    configure_file(${SOURCE_DIR}/Probe.cmake ${copy}/CMakeLists.txt COPYONLY)
    file(COPY ${SOURCE_DIR}/Probe.cpp ${SOURCE_DIR}/Value.h DESTINATION ${copy})
  endif()
  run(${CMAKE_COMMAND} -S ${copy} -B ${copy}/build -G Ninja -DKAVLO_CMAKE_DIR=${CMAKE_DIR})
  set(configure_output "${output}" PARENT_SCOPE)
  run(${CMAKE_COMMAND} --build ${copy}/build)
endfunction()

function(expect_value name value)
  run(${WORK_DIR}/${name}/build/probe)
  if(NOT output STREQUAL "${value}\n")
    message(FATAL_ERROR "the probe of ${name} printed '${output}', not ${value}")
  endif()
endfunction()

# Sets <out_var> to the number of results of <kind> (direct_cache_hit,
# cache_miss, ...) since the last reset.
function(cache_count kind out_var)
  run(ccache --print-stats)
  if(output MATCHES "(^|\n)${kind}\t([0-9]+)")
    set(${out_var} ${CMAKE_MATCH_2} PARENT_SCOPE)
  else()
    message(FATAL_ERROR "ccache --print-stats names no ${kind}:\n${output}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(ENV{CCACHE_DIR} ${WORK_DIR}/cache)
# The user's settings must not change what is checked.
set(ENV{CCACHE_CONFIGPATH} ${WORK_DIR}/ccache.conf)
file(WRITE ${WORK_DIR}/ccache.conf "")

build_copy(first)
expect_value(first 1)

run(ccache --zero-stats)
build_copy(second)
expect_value(second 1)
cache_count(cache_miss misses)
if(NOT misses EQUAL 0)
  message(FATAL_ERROR "the second copy was compiled again (${misses} misses): the cache key depends on the folder")
endif()
run(readelf --debug-dump=info ${WORK_DIR}/second/build/probe)
if(NOT output MATCHES "DW_AT_comp_dir[^\n]*: \\./build\n")
  message(FATAL_ERROR "the debug information names no folder of the checkout:\n${output}")
endif()

run(ccache --zero-stats)
file(WRITE ${WORK_DIR}/second/Value.h "#pragma once\n\ninline constexpr int ProbeValue = 2;\n")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/second/build)
expect_value(second 2)
cache_count(cache_miss misses)
if(NOT misses EQUAL 1)
  message(FATAL_ERROR "the changed header was not compiled again (${misses} misses)")
endif()

# A file where the cache's folder should be: no cache, and a working build.
file(WRITE ${WORK_DIR}/not-a-folder "")
set(ENV{CCACHE_DIR} ${WORK_DIR}/not-a-folder/cache)
build_copy(unwritable)
expect_value(unwritable 1)
if(NOT configure_output MATCHES "Compiler cache unusable, building without it")
  message(FATAL_ERROR "an unusable cache was not reported:\n${configure_output}")
endif()
