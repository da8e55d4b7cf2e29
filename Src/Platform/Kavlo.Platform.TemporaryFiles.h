#pragma once

#include "Platform/Kavlo.Platform.Api.h"

#include <functional>
#include <string>

// The temporary files this process writes, known from the moment they are
// made until they are put in place or removed, so that a process about to end
// abruptly (a second stop signal) can remove them first.
namespace Kavlo::Platform {

// Runs make, which creates a temporary file and returns its name, and keeps
// that name among the process's temporary files; returns it. Whatever make
// raises passes on. Once RemoveTemporariesBeforeExit has run, the calling
// thread waits for the process to end instead.
KAVLO_API std::string MakeTemporary(const std::function<std::string()>& make);

// Runs putInPlace (a rename of the temporary file) and forgets the name; the
// name is forgotten also when putInPlace raises.
KAVLO_API void PutTemporaryInPlace(const std::string& name, const std::function<void()>& putInPlace);

// Removes the temporary file and forgets it. Never raises.
KAVLO_API void RemoveTemporary(const std::string& name);

// Removes every temporary file the process knows and keeps any other from
// being made, put in place or removed until the process ends: the caller ends
// it next (std::_Exit). Never raises.
KAVLO_API void RemoveTemporariesBeforeExit();

} // namespace Kavlo::Platform
