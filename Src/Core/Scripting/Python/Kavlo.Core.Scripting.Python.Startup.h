#pragma once

#include <string>

// Starting the embedded interpreter apart from the process's own Python
// set-up. Called with the library open and the interpreter not yet started.
namespace Kavlo::Python {

// Starts the interpreter isolated: its home is the given folder, or when
// that is empty the prefix the opened library is installed under
// (PythonHomeOf), and no PYTHON* variable, user site folder, path file
// (._pth, pyvenv.cfg) or current folder counts; the process's signal
// handlers stay. Raises Platform::EOSError naming the library and what is
// wrong when it cannot start; the process goes on.
void StartIsolatedInterpreter(const std::string& home);

} // namespace Kavlo::Python
