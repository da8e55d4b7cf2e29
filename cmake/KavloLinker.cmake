# The linker of every target (option KAVLO_LINKER): mold where it is
# installed, else lld, else the compiler's default. Linking the test
# programs and the libraries is most of a build from a warm compiler cache,
# and mold links them several times faster than the default linker. What
# is installed (the published libraries of KavloInstall.cmake, kavlo-run)
# keeps the default linker, GNU ld, so that it stays as it was: Debian
# 12's mold packs relative relocations without the version dependency that
# tells glibc to read them, and its lld packs none.
include(CheckLinkerFlag)

set(KAVLO_LINKER "" CACHE STRING "The linker (mold, lld or default); empty: the fastest that works")
set_property(CACHE KAVLO_LINKER PROPERTY STRINGS "" mold lld default)

# The option that links a target with GNU ld whatever KAVLO_LINKER says.
set(KAVLO_DEFAULT_LINKER_OPTION -fuse-ld=bfd)

# Sets <out_var> to ON where the compiler links with -fuse-ld=<linker>
# without a warning.
function(kavlo_linker_works linker out_var)
  set(CMAKE_REQUIRED_QUIET ON)
  check_linker_flag(CXX "-fuse-ld=${linker};LINKER:--fatal-warnings" KAVLO_LINKER_${linker}_WORKS)
  set(${out_var} ${KAVLO_LINKER_${linker}_WORKS} PARENT_SCOPE)
endfunction()

set(kavlo_linker ${KAVLO_LINKER})
if(NOT kavlo_linker)
  set(kavlo_linker default)
  foreach(candidate IN ITEMS mold lld)
    kavlo_linker_works(${candidate} works)
    if(works)
      set(kavlo_linker ${candidate})
      break()
    endif()
  endforeach()
elseif(NOT kavlo_linker STREQUAL "default")
  kavlo_linker_works(${kavlo_linker} works)
  if(NOT works)
    message(FATAL_ERROR "KAVLO_LINKER is ${kavlo_linker}, but the compiler cannot link with it: "
      "install it or choose another")
  endif()
endif()
message(STATUS "Linking with: ${kavlo_linker}")
if(NOT kavlo_linker STREQUAL "default")
  add_link_options(-fuse-ld=${kavlo_linker})
endif()
