/*
 * A container action with its own local variable namespace. The namespace is created with the
 * group and chained to the parent action's namespace, and the link is renewed whenever the parent
 * is set or reported as changed. Variables are stored, loaded and searched as part of the group.
 * Execute itself does no work and simply succeeds.
 */
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.GroupAction.h"

#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Core/Variables/Kavlo.Core.Variables.AntiRecursion.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.StringList.h"

namespace Kavlo {

TGroupAction::TGroupAction() : FLocalVariables(TCoreIoC::Resolve<IVariableNameSpace>())
{
  FLocalVariables->SetNameSpaceScope(TVariableScope::vtLocal);
  FLocalVariables->SetName("Local");
}

TGroupAction::~TGroupAction()
{
  // Unlinks the namespace from its parent, since others may still hold the shared namespace after
  // the group is gone.
  FLocalVariables->SetParentNamespace(nullptr);
}

const TClassMeta& TGroupAction::ClassMeta()
{
  static const TClassMeta& meta =
    TClassBuilder<TGroupAction>("TGroupAction", &TZBAction::ClassMeta()).SerializeAs("action.group").Register();
  return meta;
}

void TGroupAction::RegisterAction()
{
  ActionService()->RegisterActionClass("Flow Control", &ClassMeta(), "HACTION_GROUP");
}

bool TGroupAction::Execute()
{
  return true;
}

void TGroupAction::GetChildren(const TSerializeChildProc& proc)
{
  // Local variables are reported ahead of whatever the base class reports. Those that are not
  // serializable are skipped.
  for (const IVariablePtr& variable : FLocalVariables->Variables())
    if (const auto child = std::dynamic_pointer_cast<ISerializable>(variable))
      proc(child);
  TZBAction::GetChildren(proc);
}

void TGroupAction::AddChildObject(const ISerializablePtr& child)
{
  TZBAction::AddChildObject(child);
  // The base class sees every child first; a child that is a variable is then also added to the
  // local namespace, which is the counterpart of GetChildren.
  if (const auto variable = std::dynamic_pointer_cast<IVariable>(child))
    FLocalVariables->AddVariable(variable);
}

IVariableNameSpacePtr TGroupAction::GetVariableNameSpace()
{
  return FLocalVariables;
}

std::unique_ptr<Platform::TStringList> TGroupAction::GetDefinedVariables()
{
  auto names = std::make_unique<Platform::TStringList>();
  for (const IVariablePtr& variable : FLocalVariables->Variables())
    names->Add(variable->GetName());
  return names;
}

bool TGroupAction::ActionHasVariables()
{
  return FLocalVariables->GetCount() > 0;
}

void TGroupAction::SetParent(const IZBActionPtr& value)
{
  // The base call has to come first, because UpdateNamespaceParent reads the new parent through
  // GetParent.
  TZBAction::SetParent(value);
  UpdateNamespaceParent();
}

void TGroupAction::HandleParentChanged()
{
  UpdateNamespaceParent();
}

void TGroupAction::UpdateNamespaceParent()
{
  const IZBActionPtr parent = GetParent();
  // A group without a parent gets a null parent namespace, so it doesn't stay linked to the one it
  // was taken out of.
  FLocalVariables->SetParentNamespace(parent ? parent->GetVariableNameSpace() : nullptr);
}

void TGroupAction::ResetLocalVariables()
{
  ResetLocalVariablesEx(true);
}

void TGroupAction::ResetLocalVariablesEx(bool raiseExceptions)
{
  // Values are expanded through this action's ExpandForVariable. Each reset starts with a fresh
  // recursion guard, so nothing carries over from an earlier one. raiseExceptions is passed on to
  // the namespace, and ResetLocalVariables sets it to true.
  FLocalVariables->ResetVariables(
    [this](bool useDefaults, const IVariableNameSpacePtr& nameSpace, const IVariableAntiRecursionPtr& antiRecursion,
           const std::string& value,
           bool raise) { return ExpandForVariable(useDefaults, nameSpace, antiRecursion, value, raise); },
    TVariableAntiRecursion::Create(), raiseExceptions, {}, true);
}

void TGroupAction::EndAction(bool ActionResult)
{
  // Recorded before the base class runs its own end handling, so the result is already in place by
  // then.
  FLastResult = ActionResult;
  TZBAction::EndAction(ActionResult);
}

std::string TGroupAction::GetActionName()
{
  return "Action Group";
}

std::string TGroupAction::GetQuickHelpFilename()
{
  return "ActionGroup.html";
}

int TGroupAction::GetHelpTopicID()
{
  return 508;
}

void TGroupAction::DoInternalSearch(const TSearchTestStringFunc& test, const TSearchRegisterResultProc& registerResult)
{
  const IZBActionPtr self = Self();
  for (const IVariablePtr& variable : FLocalVariables->Variables()) {
    const std::string name = variable->GetName();
    // Name and default value are tested separately, so one variable can yield two results.
    if (test(name))
      registerResult(self, "Variable.Name", name);
    const std::string defaultValue = variable->GetDefaultValue();
    if (test(defaultValue))
      registerResult(self, "Variable: " + name + ".DefaultValue", defaultValue);
  }
}

void TGroupAction::DoInternalReplace(const std::string& propertyName, const std::string& oldText,
                                     const std::string& newText, bool ignoreCase)
{
  const std::size_t dot = propertyName.find('.');
  // The missing dot is tested first: npos + 1 wraps to 0, and the second substr would then return
  // the whole name. Only LocalVariable.DefaultValue is accepted, and other property names leave
  // the group unchanged.
  if (dot == std::string::npos || !Platform::SameName(propertyName.substr(0, dot), "LocalVariable") ||
      !Platform::SameName(propertyName.substr(dot + 1), "DefaultValue"))
    return;
  for (const IVariablePtr& variable : FLocalVariables->Variables()) {
    const std::string value = variable->GetDefaultValue();
    // Compares the whole default value, not a part of it: replacing "abc" leaves "abcd" alone. The
    // property name doesn't say which variable is meant, so each one with a matching value is
    // changed.
    if (ignoreCase ? Platform::SameName(value, oldText) : value == oldText)
      variable->SetDefaultValue(newText);
  }
}

} // namespace Kavlo
