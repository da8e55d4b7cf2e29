/*
 * Maps a member's kind to dispatch flags and passes the call on to DispatchInvoke. Reads and calls
 * ask the object for the kind each time; a write asks nothing and goes out as a property put.
 */
#include "Platform/Kavlo.Platform.MemberCall.h"

#include "Platform/Kavlo.Platform.Variant.h"

#include <vector>

namespace Kavlo::Platform {

TMemberAccess AccessOf(TDispMemberKind kind)
{
  const bool callable = kind == TDispMemberKind::dmkMethod || kind == TDispMemberKind::dmkIndexedProperty;
  return callable ? TMemberAccess::maCallable : TMemberAccess::maValue;
}

TDispatchFlags ReadFlagsOf(TDispMemberKind kind)
{
  switch (kind) {
  case TDispMemberKind::dmkProperty:
  case TDispMemberKind::dmkIndexedProperty:
    return DISPATCH_PROPERTYGET;
  case TDispMemberKind::dmkMethod:
    return DISPATCH_METHOD;
  default:
    return DISPATCH_PROPERTYGET | DISPATCH_METHOD;
  }
}

TDispatchFlags CallFlagsOf(TDispMemberKind kind)
{
  switch (kind) {
  case TDispMemberKind::dmkIndexedProperty:
    return DISPATCH_PROPERTYGET;
  case TDispMemberKind::dmkMethod:
    return DISPATCH_METHOD;
  // A plain property lands here too. TScriptDispatch::Invoke drops the method bit, so obj.Items(0)
  // reaches it as a property read with one argument.
  default:
    return DISPATCH_PROPERTYGET | DISPATCH_METHOD;
  }
}

Variant ReadMember(IDispatch& object, DISPID member)
{
  return DispatchInvoke(object, member, ReadFlagsOf(object.GetMemberKind(member)));
}

Variant CallMember(IDispatch& object, DISPID member, std::span<const Variant> args)
{
  return DispatchInvoke(object, member, CallFlagsOf(object.GetMemberKind(member)), args);
}

void WriteMember(IDispatch& object, DISPID member, std::span<const Variant> index, const Variant& value)
{
  std::vector<Variant> args(index.begin(), index.end());
  // The value follows the index: writing 7 at index 2 passes {2, 7}.
  args.push_back(value);
  DispatchInvoke(object, member, DISPATCH_PROPERTYPUT, args);
}

} // namespace Kavlo::Platform
