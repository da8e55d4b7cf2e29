# The CMake project of the outside program, copied to CMakeLists.txt beside
# Consumer.cpp in a scratch folder; headers/ beside it holds one source per
# installed header, including only that header.
cmake_minimum_required(VERSION 3.25)
project(KavloConsumer LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(KavloCore 5 REQUIRED)
set(libraries Kavlo::Core Kavlo::YAML Kavlo::HttpClient Kavlo::CommandLine)

# Each installed header compiles alone: it includes only installed headers.
file(GLOB header_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/headers/*.cpp)
add_library(published_headers OBJECT ${header_sources})
target_link_libraries(published_headers PRIVATE ${libraries})

# Every inline function of the installed headers, compiled into the program:
# one that calls what its library does not export fails the program's link.
add_library(inline_functions OBJECT AllHeaders.cpp)
target_compile_options(inline_functions PRIVATE -fkeep-inline-functions)
target_link_libraries(inline_functions PRIVATE ${libraries})
# The option also keeps the inline functions of the ICU headers that
# libxml2's own headers include; ICU serves those, not the engine.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc)
target_link_libraries(inline_functions PRIVATE PkgConfig::ICU)

add_executable(consumer Consumer.cpp)
target_link_libraries(consumer PRIVATE inline_functions ${libraries})
add_dependencies(consumer published_headers)
