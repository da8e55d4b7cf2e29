// Default run-time options of the sanitizers, linked into every test and fuzz
// executable of a sanitizer build so that running them by hand or through
// CTest behaves alike. The *SAN_OPTIONS environment variables still win.

// A test executable may add options of its own (kavlo_add_test_suite's
// caller sets KAVLO_TSAN_EXTRA_OPTIONS, starting with ':').
#ifndef KAVLO_TSAN_EXTRA_OPTIONS
#define KAVLO_TSAN_EXTRA_OPTIONS ""
#endif
// The same for AddressSanitizer (KAVLO_ASAN_EXTRA_OPTIONS); a later option wins.
#ifndef KAVLO_ASAN_EXTRA_OPTIONS
#define KAVLO_ASAN_EXTRA_OPTIONS ""
#endif

extern "C" {

// In both sanitizers a request the allocator cannot meet returns null, so
// operator new throws std::bad_alloc as it does without them: scripts that
// run out of memory get their language's error in every build.
const char* __asan_default_options()
{
  return "detect_leaks=1:check_initialization_order=1:strict_init_order=1:"
         "detect_stack_use_after_return=1:allocator_may_return_null=1" KAVLO_ASAN_EXTRA_OPTIONS;
}

// What the embedded interpreters hold at exit is not a leak (Tests/lsan.supp).
// Nothing after a program's own last line: the suppressions used are not
// listed at exit (tests read what a program printed last).
const char* __lsan_default_options()
{
  return "print_suppressions=0:suppressions=" KAVLO_LSAN_SUPPRESSIONS;
}

const char* __ubsan_default_options()
{
  return "print_stacktrace=1:halt_on_error=1";
}

const char* __tsan_default_options()
{
  return "halt_on_error=1:second_deadlock_stack=1:allocator_may_return_null=1:suppressions=" KAVLO_TSAN_SUPPRESSIONS
    KAVLO_TSAN_EXTRA_OPTIONS;
}
}
