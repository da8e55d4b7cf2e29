#include "Core/CustomActions/Kavlo.Core.CustomActions.Message.h"

#include "Core/Classes/Kavlo.Core.Classes.Arguments.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.MethodNames.h"
#include "Platform/Kavlo.Platform.Variant.h"

namespace Kavlo {

using Platform::Variant;

namespace {

// The late-bound members, numbered from FirstMethodID.
enum class TMember : Platform::DISPID {
  GetName = FirstMethodID,
  SetName,
  GetParams,
  SetParams,
};

constexpr Platform::TScriptMember Members[] = {
  Platform::ScriptMethod("get_name", TMember::GetName),
  Platform::ScriptMethod("set_name", TMember::SetName),
  Platform::ScriptMethod("get_params", TMember::GetParams),
  Platform::ScriptMethod("set_params", TMember::SetParams),
};
const Platform::TScriptMemberTable MessageMemberTable("custom action message", Members);

} // namespace

const Platform::TScriptMemberTable& TZBCustomActionMessageImpl::MemberTable() const
{
  return MessageMemberTable;
}

bool TZBCustomActionMessageImpl::InvokeMethodOrGet(Platform::DISPID dispID, Variant& result,
                                                   std::span<const Variant> params)
{
  switch (static_cast<TMember>(dispID)) {
  case TMember::GetName:
    result = Variant(FName);
    return true;
  case TMember::SetName:
    FName = ArgumentAt(params, 0).AsString();
    break;
  case TMember::GetParams:
    result = Variant(FParams);
    return true;
  case TMember::SetParams:
    FParams = ArgumentAt(params, 0).AsString();
    break;
  default:
    return false;
  }
  result = Variant();
  return true;
}

} // namespace Kavlo
