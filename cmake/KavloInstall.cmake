# `cmake --install`: the libraries, their public headers (include/Kavlo, laid
# out as in Src/ so includes read the same), the data files of Data/
# (share/Kavlo), the CMake package KavloCore with an imported target
# Kavlo::<name> per library (KavloYAML is Kavlo::YAML), and a pkg-config
# file kavlo-<name>.pc per library (kavlo-yaml.pc).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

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
set(kavlo_pc_PkgConfig::LIBSECRET libsecret-1)
set(kavlo_pc_PkgConfig::MINIZIP minizip)
set(kavlo_pc_Python3::Python python3-embed)

# Installs a library of kavlo_add_library, linked with LIBS, and writes its
# pkg-config file: the tree's own libraries become Requires, third-party ones
# Requires.private (their flags still reach the headers).
function(kavlo_install_library target)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  string(REGEX REPLACE "^Kavlo" "" name ${target})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${name})
  add_library(Kavlo::${name} ALIAS ${target})
  install(TARGETS ${target} EXPORT KavloCoreTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${KAVLO_INSTALL_INCLUDEDIR})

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

# The headers, data files and CMake package; called once all libraries exist.
function(kavlo_install_package)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/Src/ DESTINATION ${KAVLO_INSTALL_INCLUDEDIR}
    FILES_MATCHING PATTERN "*.h")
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
