#pragma once

// Marks a class, function or variable that a published header declares at
// namespace scope as part of its library's published interface:
//
//   class KAVLO_API TFoo { ... };
//   KAVLO_API void Bar();
//
// The installed libraries export what their published headers mark and
// nothing else (cmake/KavloExports.py turns the marks into each library's
// linker version script); the libraries the tests link export everything.
// Templates and inline functions take no mark: their users compile them.
#define KAVLO_API __attribute__((visibility("default")))
