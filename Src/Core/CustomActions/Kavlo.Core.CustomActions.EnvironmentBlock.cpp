#include "Core/CustomActions/Kavlo.Core.CustomActions.EnvironmentBlock.h"

#include "Core/Classes/Kavlo.Core.Classes.Arguments.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.MethodNames.h"
#include "Core/Process/Kavlo.Core.Process.Environment.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Platform/Kavlo.Platform.Variant.h"

namespace Kavlo {

using Platform::Variant;

namespace {

// The late-bound members, numbered from FirstMethodID.
enum class TMember : Platform::DISPID {
  Clear = FirstMethodID,
  LoadCurrentEnvironmentBlock,
  AddOrSet,
  RemoveVariable,
  PrivateGetEnvironmentVars,
  PrivateGetIsAltered,
};

constexpr Platform::TScriptMember Members[] = {
  Platform::ScriptMethod("clear", TMember::Clear),
  Platform::ScriptMethod("loadcurrentenvironmentblock", TMember::LoadCurrentEnvironmentBlock),
  Platform::ScriptMethod("addorset", TMember::AddOrSet),
  Platform::ScriptMethod("removevariable", TMember::RemoveVariable),
  Platform::ScriptMethod("privategetenvironmentvars", TMember::PrivateGetEnvironmentVars),
  Platform::ScriptMethod("privategetisaltered", TMember::PrivateGetIsAltered),
};
const Platform::TScriptMemberTable EnvironmentBlockMemberTable("custom action environment block", Members);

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
  variables->SetText(FEnvironmentBlock->GetEnvironmentBlockText());
  return variables;
}

void TCustomEnvironmentBlock::SetEnvironment(const IStringsObjectPtr& values)
{
  Platform::TStringList lines;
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
  switch (static_cast<TMember>(dispID)) {
  case TMember::Clear:
    Clear();
    break;
  case TMember::LoadCurrentEnvironmentBlock:
    LoadCurrentEnvironmentBlock();
    break;
  case TMember::AddOrSet:
    AddOrSet(ArgumentAt(params, 0).AsString(), ArgumentAt(params, 1).AsString());
    break;
  case TMember::RemoveVariable:
    RemoveVariable(ArgumentAt(params, 0).AsString());
    break;
  case TMember::PrivateGetEnvironmentVars:
    result = Variant(IInterfacePtr(PrivateGetEnvironmentVars()));
    return true;
  case TMember::PrivateGetIsAltered:
    result = Variant(PrivateGetIsAltered());
    return true;
  default:
    return false;
  }
  result = Variant();
  return true;
}

} // namespace Kavlo
