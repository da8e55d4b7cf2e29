# What the scripts that check the scratch install share; included by them.

include(${CMAKE_CURRENT_LIST_DIR}/../Support/RunCommand.cmake)

# The folders of the install in PREFIX: lib_dir, pc_dir (its pkg-config
# files) and include_dir (the published headers).
function(find_install_layout)
  file(GLOB_RECURSE pc_files ${PREFIX}/*/kavlo-core.pc)
  if(NOT pc_files)
    message(FATAL_ERROR "nothing is installed in ${PREFIX}")
  endif()
  list(GET pc_files 0 pc_file)
  get_filename_component(pc_dir ${pc_file} DIRECTORY)
  get_filename_component(lib_dir ${pc_dir} DIRECTORY)
  set(pc_dir ${pc_dir} PARENT_SCOPE)
  set(lib_dir ${lib_dir} PARENT_SCOPE)
  set(include_dir ${PREFIX}/include/Kavlo PARENT_SCOPE)
endfunction()

# The environment that gives a program of the engine a scratch home: its
# options, data, temporary and runtime files all go there.
function(scratch_home_environment home variable)
  set(${variable} TMPDIR=${home} XDG_CONFIG_HOME=${home} XDG_CONFIG_DIRS=${home} XDG_DATA_HOME=${home}
      XDG_DATA_DIRS=${home} XDG_RUNTIME_DIR=${home} PARENT_SCOPE)
endfunction()

# Where the tree compiles through a cache (COMPILER_CACHE, the ccache
# program, and CACHE_BASE_DIR, its base folder, given), the configure option
# that makes a program of the scratch install compile through it too; the
# builds this script starts take the base folder from the environment.
function(compiler_cache_option variable)
  set(${variable} "" PARENT_SCOPE)
  if(COMPILER_CACHE)
    set(ENV{CCACHE_BASEDIR} ${CACHE_BASE_DIR})
    set(${variable} -DCMAKE_CXX_COMPILER_LAUNCHER=${COMPILER_CACHE} PARENT_SCOPE)
  endif()
endfunction()
