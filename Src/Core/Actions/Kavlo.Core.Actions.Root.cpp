/*
 * Implements the root of an action tree, which supplies the variable namespace for the actions
 * below it. The namespace comes from the target given at creation or from a later setter call, and
 * lookups fall back to the project's variables.
 */
#include "Core/Actions/Kavlo.Core.Actions.Root.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Kavlo.Core.IoC.Register.h"
#include "Core/Project/Kavlo.Core.Project.Target.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"

namespace Kavlo {

namespace {

// Walks depth first and updates an action before its children, so a nested namespace is relinked
// after the ones enclosing it. The action must not be null.
void RelinkLocalNamespaces(const IZBActionPtr& action)
{
  if (const auto owner = Supports<IOwnsVariableNamespace>(action))
    owner->UpdateNamespaceParent();
  for (int index = 0; index < action->GetChildActionCount(); ++index)
    RelinkLocalNamespaces(action->GetChildAction(index));
}

} // namespace

void TRootAction::RegisterTypes()
{
  TSerializationRegistry::RegisterClass<TRootAction>();
  // Older project files stored the root as a plain base action.
  TSerializationRegistry::RegisterClassAlias(TRootAction::ClassMeta(), "TZBAction");
  TCoreIoCRegister::RegisterType<IRootAction, TRootAction>(false);
}

const TClassMeta& TRootAction::ClassMeta()
{
  static const TClassMeta& meta = TClassBuilder<TRootAction>("TRootAction", &TZBAction::ClassMeta())
                                    .SerializeAs("rootaction")
                                    .Property("ID", &TRootAction::GetObjectID, &TRootAction::SetObjectID)
                                    .NotStored()
                                    .Register();
  return meta;
}

void TRootAction::CreateEx(const ISerializablePtr& parentObject, const std::string& originalClass)
{
  // The base part is set up first; a parent that is no target leaves the namespace unset.
  TZBAction::CreateEx(parentObject, originalClass);
  if (const auto list = Supports<ITarget>(parentObject))
    SetVariableNameSpace(list->GetParameters());
}

void TRootAction::SetVariableNameSpace(const IVariableNameSpacePtr& value)
{
  if (!value) {
    FVariableNameSpace.Clear();
    return;
  }
  // Local namespaces follow moves in the tree themselves; only a new
  // namespace here changes their parents.
  if (FVariableNameSpace.Data() == value)
    return;
  // Stored before the walk, so that a lookup through GetVariableNameSpace during relinking already
  // gets the new namespace.
  FVariableNameSpace = TWeakReference<IVariableNameSpace>(value);
  RelinkLocalNamespaces(Self());
}

// The reference is weak, so an expired namespace also leads to the project's variables. Without a
// project the result is null, which callers must expect.
IVariableNameSpacePtr TRootAction::GetVariableNameSpace()
{
  if (IVariableNameSpacePtr nameSpace = FVariableNameSpace.Data())
    return nameSpace;
  const IZBProjectPtr project = GetProject();
  return project ? project->GetVariables() : nullptr;
}

} // namespace Kavlo
