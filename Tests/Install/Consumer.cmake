# The CMake project of the outside program, copied to CMakeLists.txt beside
# Consumer.cpp in a scratch folder.
cmake_minimum_required(VERSION 3.25)
project(KavloConsumer LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(KavloCore 5 REQUIRED)
add_executable(consumer Consumer.cpp)
target_link_libraries(consumer PRIVATE Kavlo::Core Kavlo::YAML Kavlo::HttpClient Kavlo::CommandLine)
