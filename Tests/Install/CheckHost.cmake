# Builds Examples/Host (a host program and a module package) against the
# scratch install alone, found with find_package, and runs it on copies of
# its projects in a scratch home with a keyring of its own; every case of
# its table must pass.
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

# The credential cases keep their secrets in a keyring of their own: a
# private session bus with an unlocked keyring, its files in the scratch
# home; the keyring leaves with the bus.
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment} HOME=${home}
                  dbus-daemon --session --fork --print-address=1 --print-pid=1
                OUTPUT_FILE ${WORK_DIR}/bus.txt RESULT_VARIABLE bus_result)
file(STRINGS ${WORK_DIR}/bus.txt bus)
list(LENGTH bus bus_lines)
if(NOT bus_result EQUAL 0 OR NOT bus_lines EQUAL 2)
  message(FATAL_ERROR "dbus-daemon could not start a private session bus (${bus_result}): ${bus}")
endif()
list(GET bus 0 bus_address)
list(GET bus 1 bus_pid)
list(APPEND environment HOME=${home} DBUS_SESSION_BUS_ADDRESS=${bus_address})
file(WRITE ${WORK_DIR}/unlock "\n") # an empty password creates the keyring unlocked
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment}
                  gnome-keyring-daemon --daemonize --unlock --components=secrets
                INPUT_FILE ${WORK_DIR}/unlock OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE keyring_result)

# The program finds the installed libraries through the rpath CMake gave it.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${environment}
                  ${build}/kavlo-host-example ${projects} ${build}/HostExamplePackage.so
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
execute_process(COMMAND kill ${bus_pid})
message(STATUS "${output}")
if(NOT keyring_result EQUAL 0)
  message(FATAL_ERROR "gnome-keyring-daemon could not start on the private bus (${keyring_result})")
endif()
if(NOT result EQUAL 0 OR NOT output MATCHES "\n0 of [0-9]+ cases failed\n$")
  message(FATAL_ERROR "the host example failed (${result})")
endif()
