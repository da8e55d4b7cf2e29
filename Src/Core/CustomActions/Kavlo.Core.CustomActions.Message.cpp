#include "Core/CustomActions/Kavlo.Core.CustomActions.Message.h"

#include "Core/Classes/Kavlo.Core.Classes.Arguments.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.MethodNames.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <array>

namespace Kavlo {

using Platform::Variant;

namespace {

constexpr std::array<std::string_view, 4> MethodNames{"Get_Name", "Set_Name", "Get_Params", "Set_Params"};

} // namespace

Platform::DISPID TZBCustomActionMessageImpl::GetIDOfName(const std::string& name)
{
  return MethodIDOfName(MethodNames, name);
}

Platform::TDispMemberKind TZBCustomActionMessageImpl::GetMemberKind(Platform::DISPID member)
{
  return MethodKindOf(MethodNames, member);
}

bool TZBCustomActionMessageImpl::InvokeMethodOrGet(Platform::DISPID dispID, Variant& result,
                                                   std::span<const Variant> params)
{
  switch (dispID - FirstMethodID) {
  case 0:
    result = Variant(FName);
    return true;
  case 1:
    FName = ArgumentAt(params, 0).AsString();
    break;
  case 2:
    result = Variant(FParams);
    return true;
  case 3:
    FParams = ArgumentAt(params, 0).AsString();
    break;
  default:
    return false;
  }
  result = Variant();
  return true;
}

} // namespace Kavlo
