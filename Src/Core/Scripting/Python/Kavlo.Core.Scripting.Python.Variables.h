#pragma once

#include <memory>

namespace Kavlo::Platform {
class IDispatch;
}

// The variables object of Python scripts.
namespace Kavlo {

class IZBAction;

// The variables object every script sees (ZBVariables, ...), bound to the
// action, with two methods more: SetVariable(name, value) gives a variable
// the action resolves its value, GetVariableList() answers the names of
// every variable the action's namespace sees, each once, each line ended by
// CR LF. A failure reaches the script as an error naming it.
std::shared_ptr<Platform::IDispatch> NewPythonVariablesObject(const std::shared_ptr<IZBAction>& action);

} // namespace Kavlo
