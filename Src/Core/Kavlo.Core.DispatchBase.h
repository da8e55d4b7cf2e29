#pragma once

#include "Core/Classes/Kavlo.Core.Classes.InterfacedErrorObject.h"
#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.Dispatch.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Kavlo {

// The exception code script objects report in TExcepInfo when one of their
// members raised.
inline constexpr std::uint16_t ScriptExceptionCode = 9999;

// Fills excepInfo (when given) for an exception that ended a script call:
// code 9999, the message as description, the exception's class name as
// source; answers DISP_E_EXCEPTION.
KAVLO_API Platform::HRESULT ReportScriptException(const Exception& error, Platform::TExcepInfo* excepInfo);

// The Invoke protocol every script object shares: the call kind from the
// flags (a method call or property read, or a property write), the
// arguments turned into script order (first argument first), the value and
// index of a property write, and exceptions of the engine reported as
// script errors. A derived class answers the calls by member number.
class KAVLO_API TScriptDispatchProtocol : public virtual Platform::IDispatch
{
public:
  // An Exception of a member answers DISP_E_EXCEPTION with excepInfo filled;
  // exceptions of other types pass on.
  Platform::HRESULT Invoke(Platform::DISPID member, Platform::TDispatchFlags flags, Platform::TDispParams& params,
                           Platform::Variant* result, Platform::TExcepInfo* excepInfo, std::uint32_t* argErr) override;

protected:
  // A method call or property read with the arguments first to last; the
  // result is only written when the call succeeds. Set writeBack when the
  // member may have changed arguments: they go back to the caller.
  virtual Platform::HRESULT CallMethodOrGet(Platform::DISPID member, std::span<Platform::Variant> args, bool namedArgs,
                                            Platform::Variant& result, bool& writeBack) = 0;
  // A property write; index holds the index arguments first to last.
  virtual Platform::HRESULT CallPut(Platform::DISPID member, const Platform::Variant& value,
                                    std::span<const Platform::Variant> index) = 0;
};

// One member of a hand-written script object: its script name (compared
// without regard to case), number and kind.
struct KAVLO_API TScriptMember
{
  std::string_view Name;
  Platform::DISPID DispID;
  Platform::TDispMemberKind Kind;
};

// Base of the hand-written script objects. A derived class names its
// members (by default through the table Members gives) and answers calls by
// number in InvokeMethodOrGet and InvokePropertyPut; the base does the
// dispatch protocol: argument order, the property-put convention, objects
// handed out as script objects, and exceptions reported as script errors.
// Takes no lock: a script object is called on the thread of the engine
// that holds it.
class KAVLO_API TZBInterfacedDispatchWrapper : public TInterfacedErrorObject, public TScriptDispatchProtocol
{
public:
  // IDispatch: the first unknown name ends GetIDsOfNames with
  // DISP_E_UNKNOWNNAME, the IDs found before it filled in.
  Platform::HRESULT GetIDsOfNames(std::span<const std::string> names, std::span<Platform::DISPID> ids) override;
  // The kind of the member from Members; dmkUnknown for an unknown number.
  Platform::TDispMemberKind GetMemberKind(Platform::DISPID member) override;

  // The number of a member; -1 for a name the object does not know.
  virtual Platform::DISPID GetIDOfName(const std::string& name);
  // Calls a method or reads a property, the arguments first to last; false
  // leaves the call unhandled, which the caller sees as E_FAIL.
  virtual bool InvokeMethodOrGet(Platform::DISPID dispID, Platform::Variant& result,
                                 std::span<const Platform::Variant> params);
  // Writes a property (indexed by index when the script gave one); false
  // leaves the call unhandled.
  virtual bool InvokePropertyPut(Platform::DISPID dispID, const Platform::Variant& value,
                                 std::span<const Platform::Variant> index);

protected:
  // The object's members, for the default GetIDOfName and GetMemberKind.
  virtual std::span<const TScriptMember> Members() const;

  // TScriptDispatchProtocol: objects in the result reach the script as
  // script objects.
  Platform::HRESULT CallMethodOrGet(Platform::DISPID member, std::span<Platform::Variant> args, bool namedArgs,
                                    Platform::Variant& result, bool& writeBack) override;
  Platform::HRESULT CallPut(Platform::DISPID member, const Platform::Variant& value,
                            std::span<const Platform::Variant> index) override;
};

} // namespace Kavlo
