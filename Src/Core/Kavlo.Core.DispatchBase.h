#pragma once

#include "Core/Classes/Kavlo.Core.Classes.InterfacedErrorObject.h"
#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.Dispatch.h"
#include "Platform/Kavlo.Platform.ScriptObject.h"

#include <cstdint>
#include <span>
#include <string>

// The engine's layer over the shared script-object base: an exception of
// the engine reaches the script as a dispatch exception, and objects a
// member hands out reach it as script objects.
namespace Kavlo {

// The exception code script objects report in TExcepInfo when one of their
// members raised.
inline constexpr std::uint16_t ScriptExceptionCode = 9999;

// Fills excepInfo (when given) for an exception that ended a script call:
// code 9999, the message as description, the exception's class name as
// source; answers DISP_E_EXCEPTION.
KAVLO_API Platform::HRESULT ReportScriptException(const Exception& error, Platform::TExcepInfo* excepInfo);

// Called while the exception a script object's member raised is handled:
// reports it as ReportScriptException does (a standard exception by its
// text, with the source "Exception"). A lack of memory, and anything that is
// no standard exception, is raised again: each language reports running out
// of memory its own way. Every hand-written Invoke ends its calls here, so
// no road of any object loses the message.
KAVLO_API Platform::HRESULT ReportRaisedException(Platform::TExcepInfo* excepInfo);

// One member of a hand-written script object.
using TScriptMember = Platform::TScriptMember;

// The Invoke protocol of the shared base with the engine's exceptions
// reported as script errors (ReportRaisedException).
class KAVLO_API TScriptDispatchProtocol : public Platform::TScriptDispatch
{
protected:
  Platform::HRESULT ReportRaised(Platform::TExcepInfo* excepInfo) override;
};

// Base of the engine's hand-written script objects. A derived class names
// its members in a member table (MemberTable) and answers calls by number
// in InvokeMethodOrGet and InvokePropertyPut; objects in results reach the
// script as script objects. Takes no lock: a script object is called on the
// thread of the engine that holds it.
class KAVLO_API TZBInterfacedDispatchWrapper : public TInterfacedErrorObject, public Platform::TScriptObject
{
public:
  // Calls a method or reads a property, the arguments first to last; false
  // leaves the call unhandled, which the caller sees as E_FAIL.
  virtual bool InvokeMethodOrGet(Platform::DISPID dispID, Platform::Variant& result,
                                 std::span<const Platform::Variant> params);
  // Writes a property (indexed by index when the script gave one); false
  // leaves the call unhandled.
  virtual bool InvokePropertyPut(Platform::DISPID dispID, const Platform::Variant& value,
                                 std::span<const Platform::Variant> index);

protected:
  // Platform::TScriptDispatch
  Platform::HRESULT CallMethodOrGet(Platform::DISPID member, std::span<Platform::Variant> args, bool namedArgs,
                                    Platform::Variant& result, bool& writeBack) override;
  Platform::HRESULT CallPut(Platform::DISPID member, const Platform::Variant& value,
                            std::span<const Platform::Variant> index) override;
  Platform::HRESULT ReportRaised(Platform::TExcepInfo* excepInfo) override;
};

} // namespace Kavlo
