# `cmake --install`: the libraries, their published headers (include/Kavlo,
# laid out as in Src/ so includes read the same), the data files of Data/
# (share/Kavlo), the CMake package KavloCore with an imported target
# Kavlo::<name> per library (KavloYAML is Kavlo::YAML), and a pkg-config
# file kavlo-<name>.pc per library (kavlo-yaml.pc).
#
# What is installed of a library is its published interface only: the
# headers its kavlo_add_library names PUBLISHED, and a second link of the
# library's objects (lib<name>.so in published/ of the build folder) whose
# linker version script exports what those headers mark with KAVLO_API
# (cmake/KavloExports.py writes it) and makes every other symbol local. The
# sources compile once; the tests link the first link of the same objects,
# which exports everything, so they keep reaching the engine's inner
# modules. The alternatives cost more: compiling with hidden visibility
# would need a second, default-visibility compile of every source for the
# tests, and static libraries for the tests would repeat the engine's link
# in every test program and put two engines in the processes of the
# module-package tests; the second link costs about as much as the first.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(KAVLO_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/Kavlo)
set(KAVLO_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/KavloCore)

# The pkg-config modules of the third-party targets the libraries link.
set(kavlo_pc_PkgConfig::ICU icu-uc icu-i18n)
set(kavlo_pc_PkgConfig::PCRE2 libpcre2-8)
set(kavlo_pc_ZLIB::ZLIB zlib)
set(kavlo_pc_OpenSSL::Crypto libcrypto)
set(kavlo_pc_OpenSSL::SSL libssl)
set(kavlo_pc_LibXml2::LibXml2 libxml-2.0)
set(kavlo_pc_LibXslt::LibXslt libxslt)
set(kavlo_pc_SQLite::SQLite3 sqlite3)
set(kavlo_pc_CURL::libcurl libcurl)
set(kavlo_pc_PkgConfig::PAM pam)
set(kavlo_pc_PkgConfig::MINIZIP minizip)

# Marks a library of kavlo_add_library, linked with LIBS, for installing
# with its PUBLISHED headers (kavlo_install_package installs it), and writes
# its pkg-config file: the tree's own libraries become Requires, third-party
# ones Requires.private (their flags still reach the headers).
function(kavlo_install_library target)
  cmake_parse_arguments(ARG "" "" "LIBS;PUBLISHED" ${ARGN})
  if(NOT ARG_PUBLISHED)
    message(FATAL_ERROR "${target}: no PUBLISHED headers")
  endif()
  string(REGEX REPLACE "^Kavlo" "" name ${target})
  add_library(Kavlo::${name} ALIAS ${target})
  set_target_properties(${target} PROPERTIES KAVLO_PUBLISHED_HEADERS "${ARG_PUBLISHED}")
  set_property(GLOBAL APPEND PROPERTY KAVLO_INSTALLED_LIBRARIES ${target})

  set(requires)
  set(requires_private)
  set(libs_private)
  foreach(lib IN LISTS ARG_LIBS)
    if(lib MATCHES "^Kavlo(.+)$")
      string(TOLOWER "kavlo-${CMAKE_MATCH_1}" module)
      list(APPEND requires ${module})
    elseif(lib STREQUAL "Threads::Threads")
      list(APPEND libs_private -pthread)
    elseif(DEFINED kavlo_pc_${lib})
      list(APPEND requires_private ${kavlo_pc_${lib}})
    else()
      message(FATAL_ERROR "${target}: no pkg-config module known for ${lib} (cmake/KavloInstall.cmake)")
    endif()
  endforeach()
  list(JOIN requires " " requires)
  list(JOIN requires_private " " requires_private)
  list(JOIN libs_private " " libs_private)
  get_target_property(output_name ${target} OUTPUT_NAME)
  string(TOLOWER "kavlo-${name}" module)
  file(RELATIVE_PATH prefix_from_pc /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
  string(REGEX REPLACE "/$" "" prefix_from_pc ${prefix_from_pc})
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/pkgconfig/${module}.pc CONTENT
"prefix=\${pcfiledir}/${prefix_from_pc}
libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}
includedir=\${prefix}/${KAVLO_INSTALL_INCLUDEDIR}

Name: ${module}
Description: Quenvale Core library ${name}
Version: ${PROJECT_VERSION}
Requires: ${requires}
Requires.private: ${requires_private}
Cflags: -I\${includedir}
Libs: -L\${libdir} -l${output_name}
Libs.private: ${libs_private}
")
  install(FILES ${CMAKE_BINARY_DIR}/pkgconfig/${module}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()

# The published link of a library (see the top of this file) as the
# installed target <target>Published, linked with the published links of
# the tree's libraries it uses. It must find every symbol it needs, so a
# library that uses what another does not publish fails here, not in a host.
function(kavlo_add_published_library target)
  string(REGEX REPLACE "^Kavlo" "" name ${target})
  get_target_property(output_name ${target} OUTPUT_NAME)
  get_target_property(headers ${target} KAVLO_PUBLISHED_HEADERS)
  set(published ${target}Published)
  set(version_script ${CMAKE_BINARY_DIR}/published/${output_name}.map)
  add_custom_command(OUTPUT ${version_script}
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/KavloExports.py ${output_name} ${version_script}
      $<TARGET_FILE:${target}> ${headers}
    DEPENDS ${PROJECT_SOURCE_DIR}/cmake/KavloExports.py ${target} ${headers}
    COMMENT "Listing the published symbols of ${output_name}" VERBATIM)
  add_library(${published} SHARED $<TARGET_OBJECTS:${target}> ${version_script})
  set_target_properties(${published} PROPERTIES OUTPUT_NAME ${output_name} EXPORT_NAME ${name}
    LINKER_LANGUAGE CXX LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/published LINK_DEPENDS ${version_script})
  target_link_options(${published} PRIVATE -Wl,--version-script=${version_script})
  # The published links find each other beside themselves, in published/
  # as in an installed lib/, so the same search path serves both and
  # nothing is rewritten at install (CMake's rewritable build path ends in
  # an empty entry, which the loader reads as the current folder).
  set_target_properties(${published} PROPERTIES INSTALL_RPATH "$ORIGIN" BUILD_WITH_INSTALL_RPATH ON)
  # Less work for the loader at every start: references to the library's
  # own functions (its vtables above all) bind to its definitions when it is
  # linked, as its code already assumes (-fno-semantic-interposition),
  # instead of by name at start; and its relative relocations are packed
  # (a few kilobytes instead of megabytes; glibc 2.36 reads them). Binding
  # stays lazy: a run calls few of the functions the library imports.
  target_link_options(${published} PRIVATE -Wl,-Bsymbolic-functions -Wl,-z,pack-relative-relocs)
  # Linked as ever, whatever links the rest of the tree (KavloLinker.cmake).
  target_link_options(${published} PRIVATE ${KAVLO_DEFAULT_LINKER_OPTION})
  # The sanitizers' run-time libraries are found only when the program starts.
  if(NOT kavlo_sanitizer_flags)
    target_link_options(${published} PRIVATE -Wl,--no-undefined)
  endif()

  get_target_property(public_libs ${target} INTERFACE_LINK_LIBRARIES)
  get_target_property(all_libs ${target} LINK_LIBRARIES)
  set(private_libs ${all_libs})
  if(public_libs)
    list(REMOVE_ITEM private_libs ${public_libs})
  else()
    set(public_libs)
  endif()
  foreach(kind IN ITEMS public_libs private_libs)
    list(TRANSFORM ${kind} REPLACE "^(Kavlo[A-Za-z]+)$" "\\1Published")
  endforeach()
  target_link_libraries(${published} PUBLIC ${public_libs} PRIVATE ${private_libs})

  install(TARGETS ${published} EXPORT KavloCoreTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${KAVLO_INSTALL_INCLUDEDIR})
  foreach(header IN LISTS headers)
    cmake_path(RELATIVE_PATH header BASE_DIRECTORY ${PROJECT_SOURCE_DIR}/Src OUTPUT_VARIABLE relative)
    cmake_path(GET relative PARENT_PATH folder)
    install(FILES ${header} DESTINATION ${KAVLO_INSTALL_INCLUDEDIR}/${folder})
  endforeach()
endfunction()

# The libraries with their published headers, the data files and the CMake
# package; called once all libraries exist.
function(kavlo_install_package)
  get_property(libraries GLOBAL PROPERTY KAVLO_INSTALLED_LIBRARIES)
  foreach(target IN LISTS libraries)
    kavlo_add_published_library(${target})
  endforeach()
  if(EXISTS ${PROJECT_SOURCE_DIR}/Data)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/Data/ DESTINATION ${CMAKE_INSTALL_DATADIR}/Kavlo)
  endif()

  install(EXPORT KavloCoreTargets NAMESPACE Kavlo:: DESTINATION ${KAVLO_INSTALL_CMAKEDIR})
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/KavloCoreConfig.cmake.in
    ${CMAKE_BINARY_DIR}/KavloCoreConfig.cmake INSTALL_DESTINATION ${KAVLO_INSTALL_CMAKEDIR})
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/KavloCoreConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/KavloCoreConfig.cmake ${CMAKE_BINARY_DIR}/KavloCoreConfigVersion.cmake
    ${PROJECT_SOURCE_DIR}/cmake/KavloLibraryDependencies.cmake DESTINATION ${KAVLO_INSTALL_CMAKEDIR})
endfunction()
