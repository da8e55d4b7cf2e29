# Installs the build tree into a scratch prefix and builds and runs a small
# outside program against it twice: found with find_package, and compiled
# with the flags pkg-config gives.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DCXX=... -DCXX_FLAGS=... -P CheckInstall.cmake

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGN}\nfailed (${result}):\n${output}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

# The program's line: the YAML value, the URI's host and the version.
function(expect_consumer_output executable)
  run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${lib_dir} ${executable})
  if(NOT output MATCHES "^8080 example.org [0-9]+\\.[0-9]+")
    message(FATAL_ERROR "${executable} printed: ${output}")
  endif()
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
file(GLOB_RECURSE pc_files ${prefix}/*/kavlo-core.pc)
list(GET pc_files 0 pc_file)
get_filename_component(pc_dir ${pc_file} DIRECTORY)
get_filename_component(lib_dir ${pc_dir} DIRECTORY)
foreach(header Core/Kavlo.Core.Version.h Platform/Kavlo.Platform.Interface.h YAML/Kavlo.YAML.h)
  if(NOT EXISTS ${prefix}/include/Kavlo/${header})
    message(FATAL_ERROR "${header} is not installed")
  endif()
endforeach()

set(consumer ${WORK_DIR}/consumer)
configure_file(${SOURCE_DIR}/Consumer.cmake ${consumer}/CMakeLists.txt COPYONLY)
configure_file(${SOURCE_DIR}/Consumer.cpp ${consumer}/Consumer.cpp COPYONLY)
run(${CMAKE_COMMAND} -S ${consumer} -B ${consumer}/build -G Ninja -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}")
run(${CMAKE_COMMAND} --build ${consumer}/build)
expect_consumer_output(${consumer}/build/consumer)

run(${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pc_dir}
    pkg-config --cflags --libs kavlo-core kavlo-yaml kavlo-httpclient kavlo-commandline)
separate_arguments(pc_flags UNIX_COMMAND "${output}")
separate_arguments(cxx_flags UNIX_COMMAND "${CXX_FLAGS}")
run(${CXX} -std=c++20 ${cxx_flags} ${consumer}/Consumer.cpp -o ${consumer}/consumer-pc ${pc_flags})
expect_consumer_output(${consumer}/consumer-pc)
