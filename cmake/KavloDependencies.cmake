# Third-party libraries, all from Debian packages.
include(KavloLibraryDependencies)

if(KAVLO_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(KAVLO_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
