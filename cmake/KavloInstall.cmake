# `cmake --install`: the libraries, their published headers (include/Kavlo,
# laid out as in Src/ so includes read the same), the data files of Data/
# (share/Kavlo), the documentation with the examples (share/doc/Kavlo), the
# CMake package KavloCore with an imported target
# Kavlo::<name> per library (KavloYAML is Kavlo::YAML), and a pkg-config
# file kavlo-<name>.pc per library (kavlo-yaml.pc). A program linked with
# either finds the libraries where they are installed without
# LD_LIBRARY_PATH: CMake gives its build an rpath to the imported
# libraries' folder, and each .pc file's Libs gives one to its libdir.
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
set(KAVLO_INSTALL_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/Kavlo)

# Each third-party target the libraries link: its pkg-config modules, and
# the lines that find it in the CMake package configuration.
function(kavlo_third_party target)
  cmake_parse_arguments(ARG "" "" "PC;FIND" ${ARGN})
  set(kavlo_pc_${target} ${ARG_PC} PARENT_SCOPE)
  set(kavlo_find_${target} "${ARG_FIND}" PARENT_SCOPE)
endfunction()
kavlo_third_party(Threads::Threads FIND "find_dependency(Threads)")
kavlo_third_party(PkgConfig::ICU PC icu-uc icu-i18n
  FIND "find_dependency(PkgConfig)" "pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)")
kavlo_third_party(PkgConfig::PCRE2 PC libpcre2-8
  FIND "find_dependency(PkgConfig)" "pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)")
kavlo_third_party(PkgConfig::PAM PC pam FIND "find_dependency(PkgConfig)" "pkg_check_modules(PAM REQUIRED IMPORTED_TARGET pam)")
kavlo_third_party(PkgConfig::MINIZIP PC minizip
  FIND "find_dependency(PkgConfig)" "pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)")
kavlo_third_party(ZLIB::ZLIB PC zlib FIND "find_dependency(ZLIB)")
kavlo_third_party(OpenSSL::Crypto PC libcrypto FIND "find_dependency(OpenSSL COMPONENTS Crypto)")
kavlo_third_party(OpenSSL::SSL PC libssl FIND "find_dependency(OpenSSL COMPONENTS SSL)")
kavlo_third_party(LibXml2::LibXml2 PC libxml-2.0 FIND "find_dependency(LibXml2)")
kavlo_third_party(LibXslt::LibXslt PC libxslt FIND "find_dependency(LibXslt)")
kavlo_third_party(SQLite::SQLite3 PC sqlite3 FIND "find_dependency(SQLite3)")
kavlo_third_party(CURL::libcurl PC libcurl FIND "find_dependency(CURL)")

# Marks a library of kavlo_add_library for installing with its PUBLISHED
# headers (kavlo_install_package installs it), and writes its pkg-config
# file. LIBS are what its published headers include: the tree's own
# libraries and the third-party ones become Requires, and the CMake package
# configuration finds the third-party ones. PRIVATE_LIBS
# only the library itself links: the installed libraries are shared, so a
# host needs neither their headers nor their packages, and the package
# files do not name them.
function(kavlo_install_library target)
  cmake_parse_arguments(ARG "" "" "LIBS;PRIVATE_LIBS;PUBLISHED" ${ARGN})
  if(NOT ARG_PUBLISHED)
    message(FATAL_ERROR "${target}: no PUBLISHED headers")
  endif()
  string(REGEX REPLACE "^Kavlo" "" name ${target})
  add_library(Kavlo::${name} ALIAS ${target})
  set_target_properties(${target} PROPERTIES KAVLO_PUBLISHED_HEADERS "${ARG_PUBLISHED}")
  set_property(GLOBAL APPEND PROPERTY KAVLO_INSTALLED_LIBRARIES ${target})

  set(requires)
  set(libs_private)
  foreach(lib IN LISTS ARG_LIBS ARG_PRIVATE_LIBS)
    if(NOT lib MATCHES "^Kavlo" AND NOT DEFINED kavlo_find_${lib})
      message(FATAL_ERROR "${target}: no pkg-config module known for ${lib} (cmake/KavloInstall.cmake)")
    endif()
  endforeach()
  foreach(lib IN LISTS ARG_LIBS)
    if(lib MATCHES "^Kavlo(.+)$")
      string(TOLOWER "kavlo-${CMAKE_MATCH_1}" module)
      list(APPEND requires ${module})
      continue()
    endif()
    set_property(GLOBAL APPEND PROPERTY KAVLO_PACKAGE_DEPENDENCIES ${lib})
    if(lib STREQUAL "Threads::Threads")
      list(APPEND libs_private -pthread)
    else()
      list(APPEND requires ${kavlo_pc_${lib}})
    endif()
  endforeach()
  list(JOIN requires " " requires)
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
Cflags: -I\${includedir}
Libs: -L\${libdir} -Wl,-rpath,\${libdir} -l${output_name}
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
  # The documentation with the examples it names, laid out as in the
  # repository: the host example builds from there against this install.
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${KAVLO_INSTALL_DOCDIR})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs DESTINATION ${KAVLO_INSTALL_DOCDIR})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/Examples DESTINATION ${KAVLO_INSTALL_DOCDIR}
    PATTERN Examples/CMakeLists.txt EXCLUDE)

  install(EXPORT KavloCoreTargets NAMESPACE Kavlo:: DESTINATION ${KAVLO_INSTALL_CMAKEDIR})
  # What a host's find_package(KavloCore) finds: the third-party libraries
  # the published headers include (the LIBS of the libraries), no others.
  get_property(dependencies GLOBAL PROPERTY KAVLO_PACKAGE_DEPENDENCIES)
  set(find_lines)
  foreach(lib IN LISTS dependencies)
    list(APPEND find_lines ${kavlo_find_${lib}})
  endforeach()
  list(REMOVE_DUPLICATES find_lines)
  list(JOIN find_lines "\n" KAVLO_FIND_DEPENDENCIES)
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/KavloCoreConfig.cmake.in
    ${CMAKE_BINARY_DIR}/KavloCoreConfig.cmake INSTALL_DESTINATION ${KAVLO_INSTALL_CMAKEDIR})
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/KavloCoreConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/KavloCoreConfig.cmake ${CMAKE_BINARY_DIR}/KavloCoreConfigVersion.cmake
    DESTINATION ${KAVLO_INSTALL_CMAKEDIR})
endfunction()
