# The version note every library and program of the engine carries, so that
# TVersionInfo::GetVersion reads their version from the file: a source made
# from KavloVersionNote.cpp.in for each target, with the project's version.
#   kavlo_add_version_note(<target> <file name> <description>)
# The build number is the fourth of the project's version numbers, 0 without one.
set(KAVLO_VERSION_BUILD 0)
if(PROJECT_VERSION_TWEAK)
  set(KAVLO_VERSION_BUILD ${PROJECT_VERSION_TWEAK})
endif()
set(KAVLO_NOTE_FILE_VERSION
  "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.${KAVLO_VERSION_BUILD}")
function(kavlo_add_version_note target file_name description)
  set(KAVLO_NOTE_FILE ${file_name})
  set(KAVLO_NOTE_DESCRIPTION ${description})
  set(source ${CMAKE_BINARY_DIR}/VersionNotes/${target}.cpp)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/KavloVersionNote.cpp.in ${source} @ONLY)
  target_sources(${target} PRIVATE ${source})
endfunction()
