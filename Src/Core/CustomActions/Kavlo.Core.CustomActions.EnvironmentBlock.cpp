/*
 * Lets custom-action code edit a child process's environment, either through the interface or by
 * late-bound script calls that end in the same methods. InvokeMethodOrGet turns a member number
 * into a call, and edits go to one inner block while FIsAltered records that code touched it.
 * ApplyEnvironmentBlock then copies the result to the process, but only when that flag is set, so
 * it has to run after the action's edits and before the process starts.
 */
#include "Core/CustomActions/Kavlo.Core.CustomActions.EnvironmentBlock.h"

#include "Core/Classes/Kavlo.Core.Classes.Arguments.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.MethodNames.h"
#include "Core/Process/Kavlo.Core.Process.Environment.h"
#include "Core/Process/Kavlo.Core.Process.Interfaces.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Platform/Kavlo.Platform.Variant.h"

namespace Kavlo {

using Platform::Variant;

namespace {

// The late-bound members, numbered from FirstMethodID.
enum class TEnvironmentBlockMember : Platform::DISPID {
  Clear = FirstMethodID,
  LoadCurrentEnvironmentBlock,
  AddOrSet,
  RemoveVariable,
  PrivateGetEnvironmentVars,
  PrivateGetIsAltered,
};

// A name here needs an enumerator above and a case in InvokeMethodOrGet, which answers false for a
// number without one.
constexpr Platform::TScriptMember EnvironmentBlockMembers[] = {
  Platform::ScriptMethod("clear", TEnvironmentBlockMember::Clear),
  Platform::ScriptMethod("loadcurrentenvironmentblock", TEnvironmentBlockMember::LoadCurrentEnvironmentBlock),
  Platform::ScriptMethod("addorset", TEnvironmentBlockMember::AddOrSet),
  Platform::ScriptMethod("removevariable", TEnvironmentBlockMember::RemoveVariable),
  Platform::ScriptMethod("privategetenvironmentvars", TEnvironmentBlockMember::PrivateGetEnvironmentVars),
  Platform::ScriptMethod("privategetisaltered", TEnvironmentBlockMember::PrivateGetIsAltered),
};
const Platform::TScriptMemberTable EnvironmentBlockMemberTable("custom action environment block",
                                                               EnvironmentBlockMembers);

} // namespace

TCustomEnvironmentBlock::TCustomEnvironmentBlock() : FEnvironmentBlock(TEnvironmentBlockFactory::Create(nullptr)) {}

void TCustomEnvironmentBlock::Clear()
{
  FIsAltered = true;
  FEnvironmentBlock->Clear();
}

void TCustomEnvironmentBlock::LoadCurrentEnvironmentBlock()
{
  FIsAltered = true;
  FEnvironmentBlock->LoadCurrentEnvironmentBlock();
}

void TCustomEnvironmentBlock::AddOrSet(const std::string& name, const std::string& value)
{
  // Set first, so the block counts as altered even when AddOrSet raises for a bad name.
  FIsAltered = true;
  FEnvironmentBlock->AddOrSet(name, value);
}

void TCustomEnvironmentBlock::RemoveVariable(const std::string& name)
{
  FEnvironmentBlock->RemoveVariable(name);
  FIsAltered = true;
}

IStringsObjectPtr TCustomEnvironmentBlock::PrivateGetEnvironmentVars()
{
  IStringsObjectPtr variables = CoStringsImpl::Create();
  // The text is copied into the list, so editing that list does not change the block.
  variables->SetText(FEnvironmentBlock->GetEnvironmentBlockText());
  return variables;
}

void TCustomEnvironmentBlock::SetEnvironment(const IStringsObjectPtr& values)
{
  Platform::TStringList lines;
  // No values count as an empty text. The flag stays untouched so that values set by the host
  // alone do not make ApplyEnvironmentBlock replace the process's environment.
  lines.SetText(values ? values->GetText() : std::string());
  FEnvironmentBlock->ApplyValues(&lines);
}

const Platform::TScriptMemberTable& TCustomEnvironmentBlock::MemberTable() const
{
  return EnvironmentBlockMemberTable;
}

bool TCustomEnvironmentBlock::InvokeMethodOrGet(Platform::DISPID dispID, Variant& result,
                                                std::span<const Variant> params)
{
  switch (static_cast<TEnvironmentBlockMember>(dispID)) {
  case TEnvironmentBlockMember::Clear:
    Clear();
    break;
  case TEnvironmentBlockMember::LoadCurrentEnvironmentBlock:
    LoadCurrentEnvironmentBlock();
    break;
  case TEnvironmentBlockMember::AddOrSet:
    AddOrSet(ArgumentAt(params, 0).AsString(), ArgumentAt(params, 1).AsString());
    break;
  case TEnvironmentBlockMember::RemoveVariable:
    RemoveVariable(ArgumentAt(params, 0).AsString());
    break;
  case TEnvironmentBlockMember::PrivateGetEnvironmentVars:
    result = Variant(IInterfacePtr(PrivateGetEnvironmentVars()));
    return true;
  case TEnvironmentBlockMember::PrivateGetIsAltered:
    result = Variant(PrivateGetIsAltered());
    return true;
  default:
    return false;
  }
  // Members without a value answer an empty Variant; the two getters have returned before this.
  result = Variant();
  return true;
}

void ApplyEnvironmentBlock(const ICustomEnvironmentBlockPtr& block, IProcess& process)
{
  // The cast gives nullptr for no block as well as for one without the private interface, so one
  // test covers both.
  const auto edited = std::dynamic_pointer_cast<ICustomEnvironmentBlockPrivate>(block);
  if (!edited || !edited->PrivateGetIsAltered())
    return;
  Platform::TStringList& lines = process.GetEnvironmentVariables();
  lines.Clear();
  const IStringsObjectPtr variables = edited->PrivateGetEnvironmentVars();
  for (int index = 0; index < variables->Count(); ++index)
    lines.Add(variables->Item(index));
  // With inheritance left on, a variable removed from the block could reach the child from this
  // process after all.
  process.SetInheritEnvironment(false);
}

} // namespace Kavlo
