#pragma once

#include <string>

// Which Python runtime a process's scripts start: the library to open and
// the interpreter's home, from the PythonLibraryDir script option.
namespace Kavlo::Python {

// The library to open (a name the loader looks for, or a path) and the
// interpreter's home; an empty Home is the prefix the opened library is
// installed under (PythonHomeOf).
struct TPythonRuntime
{
  std::string Library;
  std::string Home;

  bool operator==(const TPythonRuntime&) const = default;
};

// The runtime the option's value names. Empty: the library the engine was
// built with. A file: that library. A folder: the file of the engine's
// library name in it; else, when it holds os.py, the standard library of
// the Python installed two folders above its real path (the folder must be
// that installation's lib/pythonX.Y); else the Python installed there (its
// lib/pythonX.Y holds os.py). An installation is the home, with the library
// of the engine's name in its lib/ when there is one, else the engine's.
// Raises Platform::EOSError "The Python runtime <value> could not be
// started: ..." for a value that is not an absolute path or names none of
// these. Reads only the file system.
TPythonRuntime PythonRuntimeOf(const std::string& libraryDir);

// The runtime of the PythonLibraryDir script option as it is now (the
// engine's library while no script options are registered); raises as
// PythonRuntimeOf.
TPythonRuntime ConfiguredPythonRuntime();

// The prefix the library is installed under: the first folder above its
// real path (every link resolved, as /lib linked to /usr/lib) whose
// lib/pythonX.Y holds os.py. Raises Platform::EOSError "The Python runtime
// <library> could not be started: ..." when there is none.
std::string PythonHomeOf(const std::string& library);

// Raises Platform::EOSError "The Python runtime <runtime> could not be
// started: <why>".
[[noreturn]] void CannotStartPython(const std::string& runtime, const std::string& why, int errorCode);

} // namespace Kavlo::Python
