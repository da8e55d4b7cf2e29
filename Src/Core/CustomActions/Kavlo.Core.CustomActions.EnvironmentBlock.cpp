#include "Core/CustomActions/Kavlo.Core.CustomActions.EnvironmentBlock.h"

#include "Core/Classes/Kavlo.Core.Classes.Arguments.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.MethodNames.h"
#include "Core/Process/Kavlo.Core.Process.Environment.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <array>

namespace Kavlo {

using Platform::Variant;

namespace {

constexpr std::array<std::string_view, 6> MethodNames{
  "Clear",          "LoadCurrentEnvironmentBlock", "AddOrSet",
  "RemoveVariable", "PrivateGetEnvironmentVars",   "PrivateGetIsAltered"};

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

Platform::DISPID TCustomEnvironmentBlock::GetIDOfName(const std::string& name)
{
  return MethodIDOfName(MethodNames, name);
}

Platform::TDispMemberKind TCustomEnvironmentBlock::GetMemberKind(Platform::DISPID member)
{
  return MethodKindOf(MethodNames, member);
}

bool TCustomEnvironmentBlock::InvokeMethodOrGet(Platform::DISPID dispID, Variant& result,
                                                std::span<const Variant> params)
{
  switch (dispID - FirstMethodID) {
  case 0:
    Clear();
    break;
  case 1:
    LoadCurrentEnvironmentBlock();
    break;
  case 2:
    AddOrSet(ArgumentAt(params, 0).AsString(), ArgumentAt(params, 1).AsString());
    break;
  case 3:
    RemoveVariable(ArgumentAt(params, 0).AsString());
    break;
  case 4:
    result = Variant(IInterfacePtr(PrivateGetEnvironmentVars()));
    return true;
  case 5:
    result = Variant(PrivateGetIsAltered());
    return true;
  default:
    return false;
  }
  result = Variant();
  return true;
}

} // namespace Kavlo
