/*
 * Gives scripts late-bound access to a message's name and parameter text. A member name is matched
 * to a number through MessageMemberTable, and InvokeMethodOrGet switches on that number to read or
 * write the field.
 */
#include "Core/CustomActions/Kavlo.Core.CustomActions.Message.h"

#include "Core/Classes/Kavlo.Core.Classes.Arguments.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.MethodNames.h"
#include "Platform/Kavlo.Platform.Variant.h"

namespace Kavlo {

using Platform::Variant;

namespace {

// The late-bound members, numbered from FirstMethodID.
enum class TMessageMember : Platform::DISPID {
  GetName = FirstMethodID,
  SetName,
  GetParams,
  SetParams,
};

// Each row ties a name to its enum number, so GetName is 200 and SetParams 203; a new member needs
// a row here and a case in InvokeMethodOrGet.
constexpr Platform::TScriptMember MessageMembers[] = {
  Platform::ScriptMethod("get_name", TMessageMember::GetName),
  Platform::ScriptMethod("set_name", TMessageMember::SetName),
  Platform::ScriptMethod("get_params", TMessageMember::GetParams),
  Platform::ScriptMethod("set_params", TMessageMember::SetParams),
};
const Platform::TScriptMemberTable MessageMemberTable("custom action message", MessageMembers);

} // namespace

const Platform::TScriptMemberTable& TZBCustomActionMessageImpl::MemberTable() const
{
  return MessageMemberTable;
}

bool TZBCustomActionMessageImpl::InvokeMethodOrGet(Platform::DISPID dispID, Variant& result,
                                                   std::span<const Variant> params)
{
  switch (static_cast<TMessageMember>(dispID)) {
  case TMessageMember::GetName:
    result = Variant(FName);
    return true;
  case TMessageMember::SetName:
    // A missing argument raises before the assignment, so the old name stays.
    FName = ArgumentAt(params, 0).AsString();
    break;
  case TMessageMember::GetParams:
    result = Variant(FParams);
    return true;
  case TMessageMember::SetParams:
    FParams = ArgumentAt(params, 0).AsString();
    break;
  default:
    return false;
  }
  // Just the setters get here; they answer an empty value.
  result = Variant();
  return true;
}

} // namespace Kavlo
