# Third-party libraries, all from Debian packages.
include(KavloLibraryDependencies)
# Only the headers: the credential store opens the library on first use, so
# neither the libraries nor their installed package ask for it.
pkg_check_modules(LIBSECRET REQUIRED libsecret-1)
# Likewise the X11 client library the dialog monitor reads a display with,
# and its X Resource extension.
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
pkg_check_modules(XCB_RES REQUIRED xcb-res)

if(KAVLO_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(KAVLO_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()

# The allocator kavlo-run links (Debian's libmimalloc-dev): a run makes many
# small allocations on several threads, which it serves faster than the C
# library's. A sanitizer brings its own allocator; a build without the
# package keeps the C library's. The libraries leave the choice to the host.
find_package(mimalloc 2 CONFIG QUIET)
kavlo_option(KAVLO_WITH_MIMALLOC "Link kavlo-run with the mimalloc allocator" mimalloc_FOUND AND NOT
             kavlo_sanitizer_flags)
if(KAVLO_WITH_MIMALLOC)
  if(kavlo_sanitizer_flags)
    message(FATAL_ERROR "KAVLO_WITH_MIMALLOC cannot be combined with a sanitizer, which brings its own allocator")
  elseif(NOT mimalloc_FOUND)
    message(FATAL_ERROR "KAVLO_WITH_MIMALLOC needs libmimalloc-dev (scripts/install-deps.sh)")
  endif()
  message(STATUS "kavlo-run's allocator: mimalloc ${mimalloc_VERSION}")
else()
  message(STATUS "kavlo-run's allocator: the C library's (KAVLO_WITH_MIMALLOC is off)")
endif()
