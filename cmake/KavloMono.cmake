# .NET hosting on the embedded Mono runtime (Debian's libmono-2.0-dev, with
# mcs from mono-mcs for our own C# assemblies). KAVLO_WITH_MONO is on when
# both are found; a build without it leaves .NET hosting out.
pkg_check_modules(MONO QUIET IMPORTED_TARGET mono-2)
find_program(KAVLO_MCS mcs)
kavlo_option(KAVLO_WITH_MONO "Host .NET assemblies on the embedded Mono runtime" MONO_FOUND AND KAVLO_MCS)

if(KAVLO_WITH_MONO)
  if(NOT (MONO_FOUND AND KAVLO_MCS))
    message(FATAL_ERROR "KAVLO_WITH_MONO needs libmono-2.0-dev and mono-mcs (scripts/install-deps.sh)")
  endif()
  # Where the runtime keeps one folder per framework profile ("4.5").
  set(KAVLO_MONO_PROFILES_DIR "/usr/lib/mono" CACHE PATH "The folder of the Mono framework profiles")
  message(STATUS ".NET hosting: on (Mono ${MONO_VERSION}, ${KAVLO_MCS})")
else()
  message(STATUS ".NET hosting: off (needs libmono-2.0-dev and mono-mcs); the build leaves it out")
endif()

# A C# library built by mcs into OUTPUT (a .dll path), as target <target>,
# which ALL builds.
#   kavlo_add_csharp_assembly(<target> OUTPUT <file> SOURCES <file>... [REFERENCES <assembly>...])
function(kavlo_add_csharp_assembly target)
  cmake_parse_arguments(ARG "" "OUTPUT" "SOURCES;REFERENCES" ${ARGN})
  set(references)
  foreach(reference IN LISTS ARG_REFERENCES)
    list(APPEND references -r:${reference})
  endforeach()
  get_filename_component(out_dir ${ARG_OUTPUT} DIRECTORY)
  add_custom_command(OUTPUT ${ARG_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND ${KAVLO_MCS} -nologo -warnaserror+ -target:library -out:${ARG_OUTPUT} ${references} ${ARG_SOURCES}
    DEPENDS ${ARG_SOURCES} ${ARG_REFERENCES}
    COMMENT "Building C# assembly ${ARG_OUTPUT}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${ARG_OUTPUT})
endfunction()
