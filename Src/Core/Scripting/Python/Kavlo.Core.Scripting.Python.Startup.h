#pragma once

// Starting the embedded interpreter apart from the process's own Python
// set-up. Called with the library open and the interpreter not yet started.
namespace Kavlo::Python {

// Starts the interpreter isolated: its home is the prefix the opened library
// was installed under (the first folder above it whose lib/pythonX.Y holds
// os.py), and no PYTHON* variable, user site folder, path file (._pth,
// pyvenv.cfg) or current folder counts; the process's signal handlers stay.
// Raises Platform::EOSError naming the library and what is wrong when it
// cannot start; the process goes on.
void StartIsolatedInterpreter();

} // namespace Kavlo::Python
