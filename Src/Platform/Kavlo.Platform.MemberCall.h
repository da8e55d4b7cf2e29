#pragma once

#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.Dispatch.h"

#include <span>

// How every script language calls a member of a dispatch object: by the
// kind the object gives the member, never by trying one way and then
// another, so that a member reaches every language or none.
namespace Kavlo::Platform {

// What a script gets for a member it names without calling it (obj.Name).
enum class TMemberAccess {
  maValue,   // the member's value, read at once
  maCallable // something the script calls with the arguments (a method) or the index (an indexed property)
};

// maCallable for a method and an indexed property, maValue for the rest.
KAVLO_API TMemberAccess AccessOf(TDispMemberKind kind);

// The flags of a read without arguments: a property (or a member of unknown
// kind, which the object sorts out) is read, a method called.
KAVLO_API TDispatchFlags ReadFlagsOf(TDispMemberKind kind);
// The flags of a call with arguments: a method is called, an indexed
// property read with its index, a property read and its value indexed by
// the arguments through its default member (obj.Items(0) is
// obj.Items()(0)); a member of unknown kind gets both flags.
KAVLO_API TDispatchFlags CallFlagsOf(TDispMemberKind kind);

// Reads the member without arguments (ReadFlagsOf). Raises EOleException
// when the object refuses.
KAVLO_API Variant ReadMember(IDispatch& object, DISPID member);
// Calls the member with the arguments, first first (CallFlagsOf); the
// member DISPID_VALUE is the object's default member. Raises EOleException
// when the object refuses.
KAVLO_API Variant CallMember(IDispatch& object, DISPID member, std::span<const Variant> args);
// Writes the member, at the index when one is given (an indexed property).
// Raises EOleException when the object refuses.
KAVLO_API void WriteMember(IDispatch& object, DISPID member, std::span<const Variant> index, const Variant& value);

} // namespace Kavlo::Platform
