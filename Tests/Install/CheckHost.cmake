# Builds Examples/Host (a host program and a module package) against the
# scratch install alone, found with find_package, and runs it on copies of
# its projects in a scratch home; every case of its table must pass.
#   cmake -DSOURCE_DIR=<Examples/Host> -DPREFIX=... -DWORK_DIR=... -DCXX=... -DCXX_FLAGS=...
#         [-DCOMPILER_CACHE=... -DCACHE_BASE_DIR=...] -P CheckHost.cmake
include(${CMAKE_CURRENT_LIST_DIR}/InstallSupport.cmake)
find_install_layout()
file(REMOVE_RECURSE ${WORK_DIR})
set(build ${WORK_DIR}/build)
set(home ${WORK_DIR}/home)
set(projects ${WORK_DIR}/projects)
file(MAKE_DIRECTORY ${home})
file(GLOB project_files ${SOURCE_DIR}/*.qvp5)
file(COPY ${project_files} DESTINATION ${projects})

compiler_cache_option(cache_option)
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} -G Ninja ${cache_option} -DCMAKE_PREFIX_PATH=${PREFIX}
    -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS} -Werror")
run(${CMAKE_COMMAND} --build ${build} --parallel 2)
scratch_home_environment(${home} environment)
# The program finds the installed libraries through the rpath CMake gave it.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${environment}
                  ${build}/kavlo-host-example ${projects} ${build}/HostExamplePackage.so
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
message(STATUS "${output}")
if(NOT result EQUAL 0 OR NOT output MATCHES "\n0 of [0-9]+ cases failed\n$")
  message(FATAL_ERROR "the host example failed (${result})")
endif()
