#pragma once

// The Python runtime library, opened when the first Python script starts
// rather than when the engine loads: a process that runs no Python never
// maps it. Include this header instead of <Python.h>: the engine calls the
// library's functions through stubs that jump to the addresses found when
// it is opened, and reaches its variables through the pointers below, which
// the macros put in place of the variables' names.
#define PyBool_Type (*KavloPython_PyBool_Type)
#define PyFloat_Type (*KavloPython_PyFloat_Type)
#define PyModule_Type (*KavloPython_PyModule_Type)
#define _Py_NoneStruct (*KavloPython__Py_NoneStruct)
#define _Py_TrueStruct (*KavloPython__Py_TrueStruct)
#define PyExc_AttributeError (*KavloPython_PyExc_AttributeError)
#define PyExc_BaseException (*KavloPython_PyExc_BaseException)
#define PyExc_MemoryError (*KavloPython_PyExc_MemoryError)
#define PyExc_RuntimeError (*KavloPython_PyExc_RuntimeError)
#define PyExc_SyntaxError (*KavloPython_PyExc_SyntaxError)
#define PyExc_TypeError (*KavloPython_PyExc_TypeError)

#define PY_SSIZE_T_CLEAN
// The header declares the pointers with the macros' parentheses.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <Python.h>
#pragma GCC diagnostic pop
// The header's own form casts in the old style.
#undef Py_True
#define Py_True reinterpret_cast<PyObject*>(&_Py_TrueStruct)

#include <string>

namespace Kavlo::Python {

// The file name of the library the engine was built with, which the loader
// looks for ("libpython3.11.so.1.0").
const char* EnginePythonLibrary();
// Opens the library the engine was built with, once; raises
// Platform::EOSError naming the library and what is wrong when it cannot be
// opened, lacks what the engine uses or is another Python version than the
// engine's headers. A failed open is tried again by the next call.
void OpenPythonLibrary();
// Opens the file (a name or a path) as the Python library, with the same
// errors: the first that opens is the one the engine calls, a later one is
// only checked.
void OpenPythonLibrary(const std::string& fileName);
// The path of the library opened, as the loader found it.
std::string PythonLibraryPath();

} // namespace Kavlo::Python
