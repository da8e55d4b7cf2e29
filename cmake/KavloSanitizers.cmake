# Sanitizer builds. Each option instruments every target of the tree (libraries,
# tests, fuzz targets); the two cannot be combined.
#   KAVLO_SANITIZE_ADDRESS  AddressSanitizer with UndefinedBehaviorSanitizer, no recovery
#   KAVLO_SANITIZE_THREAD   ThreadSanitizer
# Executables that call kavlo_use_sanitizer_defaults carry the run-time
# options of Tests/Support/SanitizerDefaults.cpp (suppressions included).

option(KAVLO_SANITIZE_ADDRESS "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(KAVLO_SANITIZE_THREAD "Build with ThreadSanitizer" OFF)

if(KAVLO_SANITIZE_ADDRESS AND KAVLO_SANITIZE_THREAD)
  message(FATAL_ERROR "KAVLO_SANITIZE_ADDRESS and KAVLO_SANITIZE_THREAD exclude each other")
endif()

if(KAVLO_SANITIZE_ADDRESS)
  set(kavlo_sanitizer_flags -fsanitize=address,undefined -fno-sanitize-recover=all)
elseif(KAVLO_SANITIZE_THREAD)
  set(kavlo_sanitizer_flags -fsanitize=thread)
endif()

if(kavlo_sanitizer_flags)
  # -O1 keeps instrumented tests quick without hiding the stack traces. Line
  # tables (-g1, inlined frames included) are all the sanitizers' reports
  # read, and a fraction of the full debug information the linker would
  # otherwise copy into every instrumented program and library.
  add_compile_options(${kavlo_sanitizer_flags} -fno-omit-frame-pointer -O1 -g1)
  add_link_options(${kavlo_sanitizer_flags})
  # GCC's flow analysis sees the instrumentation and warns falsely about
  # uninitialised members inside libstdc++'s variant.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
  # ThreadSanitizer does not model a fence on its own and GCC warns where one
  # stands; the fences we use pair with the atomic release of a shared_ptr,
  # which it does model.
  if(KAVLO_SANITIZE_THREAD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-tsan)
  endif()
endif()

# Gives an executable the sanitizers' default options; nothing without a sanitizer.
function(kavlo_use_sanitizer_defaults target)
  if(kavlo_sanitizer_flags)
    set(source ${PROJECT_SOURCE_DIR}/Tests/Support/SanitizerDefaults.cpp)
    target_sources(${target} PRIVATE ${source})
    # On that source alone, so that the path keeps the compiler cache's key of
    # no other object tied to the checkout's folder.
    set_property(SOURCE ${source} TARGET_DIRECTORY ${target} PROPERTY COMPILE_DEFINITIONS
      KAVLO_TSAN_SUPPRESSIONS="${PROJECT_SOURCE_DIR}/Tests/tsan.supp"
      KAVLO_LSAN_SUPPRESSIONS="${PROJECT_SOURCE_DIR}/Tests/lsan.supp")
  endif()
endfunction()
