/*
 * Registers script items under their names, each with one function that supplies the object for an
 * action and one that is given an existing object with an action. The variables object is bound to
 * the action both times, while the trigger files object ignores it.
 */
#include "Core/Scripting/Kavlo.Core.Scripting.ActionItems.h"

#include "Core/BuildServer/Kavlo.Core.BuildServer.TriggerFiles.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Engine.h"
#include "Core/Scripting/Kavlo.Core.Scripting.VariablesObject.h"
#include "Platform/Kavlo.Platform.Interface.h"

namespace Kavlo {

using Platform::IDispatch;

void RegisterScriptActionItems()
{
  TScriptActionItems::Register(
    {"ZBVariables", "QVVariables", "ZBVars", "QVVars"},
    [](const IZBActionPtr& action) -> std::shared_ptr<IDispatch> {
      const auto variables = TCoreIoC::Resolve<IVariablesScriptObject>();
      variables->SetAction(action);
      return Platform::Supports<IDispatch>(variables);
    },
    [](const std::shared_ptr<IDispatch>& object, const IZBActionPtr& action) {
      // The object must support IVariablesScriptObject, as the one supplied above does, because
      // the result is used directly.
      Platform::Supports<IVariablesScriptObject>(object)->SetAction(action);
    });
  // The trigger files are the process's: the object serves every action.
  TScriptActionItems::Register(
    {"ZBTriggerFiles"},
    [](const IZBActionPtr&) -> std::shared_ptr<IDispatch> { return Platform::Supports<IDispatch>(TriggerFiles()); },
    [](const std::shared_ptr<IDispatch>&, const IZBActionPtr&) {});
}

} // namespace Kavlo
