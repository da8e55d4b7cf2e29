#pragma once

#include <memory>

namespace Kavlo::VBScript {
class IObjectFactory;
}

// The objects the engine's VBScript offers scripts beyond the language:
// New RegExp, and CreateObject of "Scripting.Dictionary",
// "Scripting.FileSystemObject" and "WScript.Shell" (names in any case).
// Other names are unknown, so CreateObject fails with error 429.
namespace Kavlo {

std::shared_ptr<VBScript::IObjectFactory> VBScriptHostObjects();

} // namespace Kavlo
