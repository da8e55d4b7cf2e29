# Compiles our own copy of the amalgamated JavaScript interpreter (Debian's
# duktape-dev) into a target, configured with the interrupt check of
# cmake/KavloDuktapeConfig.h and the debug protocol; the prebuilt shared
# library lacks both. The functions of cmake/KavloDuktapeAdditions.c are
# appended to its source, where the interpreter's own state is reachable.
#   kavlo_add_duktape(<target>)
function(kavlo_add_duktape target)
  find_path(KAVLO_DUKTAPE_DIR duktape.c PATHS /usr/share/duktape NO_DEFAULT_PATH REQUIRED)
  set(out ${CMAKE_BINARY_DIR}/duktape)
  file(READ ${KAVLO_DUKTAPE_DIR}/duktape.c source)
  file(READ ${PROJECT_SOURCE_DIR}/cmake/KavloDuktapeAdditions.c additions)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/KavloDuktapeAdditions.c)
  # Written through configure_file, which leaves an unchanged copy alone.
  file(WRITE ${out}/duktape.c.in "${source}${additions}")
  configure_file(${out}/duktape.c.in ${out}/duktape.c COPYONLY)
  configure_file(${KAVLO_DUKTAPE_DIR}/duktape.h ${out}/duktape.h COPYONLY)
  file(READ ${KAVLO_DUKTAPE_DIR}/duk_config.h config)
  file(READ ${PROJECT_SOURCE_DIR}/cmake/KavloDuktapeConfig.h overrides)
  string(REPLACE "/* __OVERRIDE_DEFINES__ */" "${overrides}" config "${config}")
  file(CONFIGURE OUTPUT ${out}/duk_config.h CONTENT "${config}" @ONLY)
  target_sources(${target} PRIVATE ${out}/duktape.c)
  # A system folder: the warnings of its macros are not ours either.
  target_include_directories(${target} SYSTEM PRIVATE ${out})
  # Third-party code: its warnings are not ours to fix. It takes the key table
  # of an object without properties as a null pointer plus a zero offset (and
  # reads nothing through it), which clang's pointer-overflow check would stop
  # every sanitized run on.
  set_source_files_properties(${out}/duktape.c TARGET_DIRECTORY ${target} PROPERTIES
    COMPILE_OPTIONS "-w;$<$<C_COMPILER_ID:Clang>:-fno-sanitize=pointer-overflow>")
endfunction()
