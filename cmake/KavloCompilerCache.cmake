# Compiling through ccache (option KAVLO_COMPILER_CACHE, on where ccache is
# installed and usable). Every build of the tree, in any folder, shares the
# user's cache:
# - paths below the source tree reach the compiler relative to the build
#   folder (ccache's base_dir), and the debug information names them relative
#   to the checkout (./build-test/../Src/...), so a fresh clone elsewhere gets
#   the objects an earlier clone compiled; a debugger started in the checkout
#   finds the sources (elsewhere: `directory <checkout>` in gdb);
# - the key is ccache's default: compiler, flags and the content of every
#   header (direct mode, no sloppiness), so a change anywhere is recompiled.
# A cache that cannot be written when the tree is configured is left out with
# a message: the build is slower, never failing. When it fills up, ccache
# drops its oldest entries.
find_program(KAVLO_CCACHE_PROGRAM ccache)
mark_as_advanced(KAVLO_CCACHE_PROGRAM)
kavlo_option(KAVLO_COMPILER_CACHE "Compile through ccache" KAVLO_CCACHE_PROGRAM)

# Compiles a file of one line through the cache; sets <out_var> to the error
# ccache gave, empty where it worked.
function(kavlo_probe_compiler_cache launcher out_var)
  set(probe_dir ${CMAKE_BINARY_DIR}/CMakeFiles/KavloCompilerCache)
  file(MAKE_DIRECTORY ${probe_dir})
  file(WRITE ${probe_dir}/probe.c "int kavlo_probe;\n")
  execute_process(COMMAND ${launcher} ${CMAKE_C_COMPILER} -c probe.c -o probe.o
                  WORKING_DIRECTORY ${probe_dir} RESULT_VARIABLE result ERROR_VARIABLE error OUTPUT_QUIET)
  if(result EQUAL 0)
    set(${out_var} "" PARENT_SCOPE)
  else()
    string(STRIP "${error}" error)
    set(${out_var} "exit code ${result}: ${error}" PARENT_SCOPE)
  endif()
endfunction()

if(KAVLO_COMPILER_CACHE)
  if(NOT KAVLO_CCACHE_PROGRAM)
    message(FATAL_ERROR "KAVLO_COMPILER_CACHE is on but ccache was not found: install it or set the option off")
  endif()
  set(launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} ${KAVLO_CCACHE_PROGRAM})
  kavlo_probe_compiler_cache("${launcher}" cache_error)
  if(cache_error)
    message(STATUS "Compiler cache unusable, building without it: ${cache_error}")
  else()
    set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
    add_compile_options(-fdebug-prefix-map=${PROJECT_SOURCE_DIR}=.)
  endif()
endif()
