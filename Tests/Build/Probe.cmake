# A checkout in miniature: one program whose source includes a header,
# compiled through the tree's compiler-cache module.
cmake_minimum_required(VERSION 3.25)
project(CompilerCacheProbe LANGUAGES C CXX)
list(APPEND CMAKE_MODULE_PATH ${KAVLO_CMAKE_DIR})
include(KavloOptions)
include(KavloCompilerCache)
add_executable(probe Probe.cpp)
target_compile_options(probe PRIVATE -g)
