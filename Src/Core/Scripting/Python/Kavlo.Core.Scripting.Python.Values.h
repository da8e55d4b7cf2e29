#pragma once

#include "Platform/Kavlo.Platform.Variant.h"

#include <string>

// Values crossing between our objects and the embedded Python interpreter:
// variants become Python values and back, and dispatch objects become
// Python objects whose attributes and methods are the object's members.
// Every function here is called with the interpreter lock held.
typedef struct _object PyObject;

namespace Kavlo::Python {

// Makes the Python types of dispatch objects; once, as the interpreter
// starts. False with a Python error set when they could not be made.
bool InitValueTypes();

// A new reference; nullptr with a Python error set when the value has no
// Python form. Empty and null become None, arrays lists, dispatch objects
// wrapped objects.
PyObject* ToPython(const Platform::Variant& value);

// None becomes empty, bool Boolean, int a 32-bit or 64-bit integer (one
// beyond 64 bits a double outside their range), float double, str text,
// lists and tuples arrays from 0, wrapped objects their dispatch object;
// anything else its str() text.
Platform::Variant FromPython(PyObject* object);

// The UTF-8 of a str; each surrogate in it, which UTF-8 cannot hold, as
// U+FFFD. Empty, with no Python error set, when no memory is left for it.
std::string Utf8Of(PyObject* text);

} // namespace Kavlo::Python
