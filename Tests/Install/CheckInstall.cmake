# Checks the scratch install (InstallTree.cmake made it): only the
# published headers, each compiling alone; libraries that export only their
# published symbols and every one the headers declare; and a small outside
# program built against it twice, found with find_package and compiled with
# the flags pkg-config gives, that runs a project through the engine as a
# host does; and the command-line runner, which runs one too.
#   cmake -DPREFIX=... -DSOURCE_DIR=... -DWORK_DIR=... -DCXX=... -DCXX_FLAGS=... -DPYTHON=...
#         [-DCOMPILER_CACHE=... -DCACHE_BASE_DIR=...] -P CheckInstall.cmake
include(${CMAKE_CURRENT_LIST_DIR}/InstallSupport.cmake)

# The program's lines: the YAML value, the URI's host and the version; the
# run of a copy of Host.qvp5, whose two actions append to ORDER; the action
# package it made, exported and loaded; the run of HostActions.qvp5, whose
# two actions the package defines, and its exported log; that project
# encrypted under a password and decrypted back; a key press of a component
# of the program's own that a bound script changes. The engine's files go
# to a scratch home.
function(expect_consumer_output executable)
  # Nothing of the engine's lies beside the program: the engine finds its
  # data files (DefaultActionScripts.xml for the package's new action, the
  # style sheets) from the folder of its library, and the libraries through
  # the rpath its link gave it (CMake's, or the .pc files'), not
  # LD_LIBRARY_PATH.
  set(home ${WORK_DIR}/home)
  set(packages ${WORK_DIR}/packages)
  file(REMOVE_RECURSE ${packages})
  file(MAKE_DIRECTORY ${home} ${packages})
  file(COPY ${SOURCE_DIR}/Host.qvp5 ${SOURCE_DIR}/HostActions.qvp5 DESTINATION ${home})
  scratch_home_environment(${home} environment)
  run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${environment} ${executable}
      ${home}/Host.qvp5 ${home}/HostActions.qvp5 ${packages})
  if(NOT output MATCHES "^8080 example.org [0-9]+\\.[0-9]+[^\n]*\nrun succeeded, ORDER \"hello host\", 2 actions reported\npackage loaded\nrun succeeded, ORDER \"hello package\", 2 actions reported\nfile encrypted and decrypted\nkey press bound, the script made it a\n")
    message(FATAL_ERROR "${executable} printed: ${output}")
  endif()
  file(READ ${packages}/log.xml log)
  if(NOT log MATCHES "say hello" OR NOT log MATCHES "say package")
    message(FATAL_ERROR "${executable} exported no log of the package's actions to ${packages}/log.xml")
  endif()
endfunction()

set(prefix ${PREFIX})
file(REMOVE_RECURSE ${WORK_DIR})
find_install_layout()
foreach(header Core/Kavlo.Core.Version.h Platform/Kavlo.Platform.Interface.h YAML/Kavlo.YAML.h)
  if(NOT EXISTS ${include_dir}/${header})
    message(FATAL_ERROR "${header} is not installed")
  endif()
endforeach()
foreach(header Core/Stepping/Kavlo.Core.Stepping.Target.Runner.h YAML/Kavlo.YAML.Parser.h)
  if(EXISTS ${include_dir}/${header})
    message(FATAL_ERROR "${header} is installed, but it is not published")
  endif()
endforeach()

# The engine's inner classes stay inside it.
run(nm --dynamic --defined-only --demangle ${lib_dir}/libKavlo.Core.so)
foreach(symbol "Kavlo::TZBApplication::LoadProject(" "Kavlo::InitCore()")
  string(FIND "${output}" "${symbol}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "libKavlo.Core.so does not export ${symbol}")
  endif()
endforeach()
string(FIND "${output}" "Kavlo::TTargetRunner::" found)
if(NOT found EQUAL -1)
  message(FATAL_ERROR "libKavlo.Core.so exports the members of TTargetRunner, which is not published")
endif()

# Whatever the installed headers declare for a program to call, an installed
# library exports: a declaration left unmarked fails here, not in a host.
file(GLOB installed_libraries ${lib_dir}/libKavlo.*.so)
run(${PYTHON} ${SOURCE_DIR}/../../cmake/KavloCheckExports.py ${include_dir} ${installed_libraries})

# The Secret Service library is opened when a credential is first used:
# neither the libraries nor the package files ask for it.
run(objdump -p ${lib_dir}/libKavlo.Platform.Services.so)
set(package_texts "${output}")
file(GLOB_RECURSE package_files ${prefix}/*.pc ${prefix}/*.cmake)
foreach(package_file IN LISTS package_files)
  file(READ ${package_file} text)
  string(APPEND package_texts "${text}")
endforeach()
string(TOLOWER "${package_texts}" package_texts)
string(FIND "${package_texts}" "libsecret" found)
if(NOT found EQUAL -1)
  message(FATAL_ERROR "the installed package asks for libsecret")
endif()

set(consumer ${WORK_DIR}/consumer)
configure_file(${SOURCE_DIR}/Consumer.cmake ${consumer}/CMakeLists.txt COPYONLY)
configure_file(${SOURCE_DIR}/Consumer.cpp ${consumer}/Consumer.cpp COPYONLY)
file(GLOB_RECURSE headers RELATIVE ${include_dir} ${include_dir}/*.h)
set(all_headers)
foreach(header IN LISTS headers)
  string(MAKE_C_IDENTIFIER ${header} name)
  file(WRITE ${consumer}/headers/${name}.cpp "#include \"${header}\"\n")
  string(APPEND all_headers "#include \"${header}\"\n")
endforeach()
file(WRITE ${consumer}/AllHeaders.cpp "${all_headers}")
compiler_cache_option(cache_option)
run(${CMAKE_COMMAND} -S ${consumer} -B ${consumer}/build -G Ninja ${cache_option} -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}")
# With an empty compiler cache this build outlasts every other test of a
# pass, so it takes every processor.
run(${CMAKE_COMMAND} --build ${consumer}/build --parallel)
expect_consumer_output(${consumer}/build/consumer)

run(${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pc_dir}
    pkg-config --cflags --libs kavlo-core kavlo-yaml kavlo-httpclient kavlo-commandline)
separate_arguments(pc_flags UNIX_COMMAND "${output}")
separate_arguments(cxx_flags UNIX_COMMAND "${CXX_FLAGS}")
run(${CXX} -std=c++20 ${cxx_flags} ${consumer}/Consumer.cpp -o ${consumer}/consumer-pc ${pc_flags})
expect_consumer_output(${consumer}/consumer-pc)

# The runner is installed with the libraries and finds them from bin/ by
# itself, and the HTML style sheets from the library; its last line is the
# run's result with its counts.
set(home ${WORK_DIR}/home)
scratch_home_environment(${home} environment)
run(${CMAKE_COMMAND} -E env ${environment} ${prefix}/bin/kavlo-run -noarchive -export:${home}/log.html ${home}/Host.qvp5)
if(NOT output MATCHES "append host\n[^\n]*Value appended to variable : ORDER\nRun succeeded in [^\n]+: 2 actions, 0 errors handled, 0 warnings\n$")
  message(FATAL_ERROR "the installed kavlo-run printed: ${output}")
endif()
file(READ ${home}/log.html page)
if(NOT page MATCHES "<details" OR NOT page MATCHES "append host")
  message(FATAL_ERROR "the installed kavlo-run exported no log tree to ${home}/log.html")
endif()

# The installed runner loads the package the program exported and runs the
# project that uses it.
run(${CMAKE_COMMAND} -E env ${environment} ${prefix}/bin/kavlo-run -noarchive -packages:${WORK_DIR}/packages
    ${home}/HostActions.qvp5)
if(NOT output MATCHES "say package\n(.*\n)?Run succeeded in [^\n]+: [0-9]+ actions?, 0 errors handled, 0 warnings\n$")
  message(FATAL_ERROR "the installed kavlo-run printed: ${output}")
endif()
