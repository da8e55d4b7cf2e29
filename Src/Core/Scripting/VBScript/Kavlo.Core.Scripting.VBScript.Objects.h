#pragma once

#include <memory>

namespace Kavlo::VBScript {
class IObjectFactory;
}

// The objects the engine's VBScript offers scripts beyond the language: New
// RegExp, and CreateObject of every name of the creatable-object table
// (TCreatableObjects). Other names are unknown, so CreateObject fails with
// error 429.
namespace Kavlo {

std::shared_ptr<VBScript::IObjectFactory> VBScriptHostObjects();

// Adds "Scripting.Dictionary", "Scripting.FileSystemObject", "WScript.Shell"
// and "VBScript.RegExp" to the creatable-object table, for every language;
// once, however often it is called (VBScriptHostObjects calls it too).
void RegisterScriptHostObjects();

} // namespace Kavlo
