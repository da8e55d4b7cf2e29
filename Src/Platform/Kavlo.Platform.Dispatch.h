#pragma once

#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.ErrorInfo.h"
#include "Platform/Kavlo.Platform.Guid.h"
#include "Platform/Kavlo.Platform.Interface.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Kavlo::Platform {

class Variant;

// Late-bound access to an object's members by name, as OLE automation does.
using DISPID = std::int32_t;
inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;
// The member that hands out an enumerator (an IEnumVariant) of a collection.
inline constexpr DISPID DISPID_NEWENUM = -4;

using TDispatchFlags = std::uint16_t;
inline constexpr TDispatchFlags DISPATCH_METHOD = 0x1;
inline constexpr TDispatchFlags DISPATCH_PROPERTYGET = 0x2;
inline constexpr TDispatchFlags DISPATCH_PROPERTYPUT = 0x4;
inline constexpr TDispatchFlags DISPATCH_PROPERTYPUTREF = 0x8;

inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = static_cast<HRESULT>(0x80020004);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006);
inline constexpr HRESULT DISP_E_NONAMEDARGS = static_cast<HRESULT>(0x80020007);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000E);

// What a member ID names: a property is read (and maybe written) without
// arguments, an indexed property is read and written with its index
// arguments (Strings(0)), a method is called. The kind of DISPID_VALUE is
// that of the object's default member. Every script language calls a
// member by its kind (Kavlo.Platform.MemberCall).
enum class TDispMemberKind { dmkUnknown, dmkProperty, dmkMethod, dmkIndexedProperty };

// What Invoke reports about the exception that ended a call (with DISP_E_EXCEPTION).
struct KAVLO_API TExcepInfo
{
  std::uint16_t Code = 0;
  std::string Source;
  std::string Description;
  std::string HelpFile;
  std::uint32_t HelpContext = 0;
  HRESULT SCode = S_OK;
};

// The arguments of one Invoke, laid out as OLE passes them: the last
// argument first, and the named arguments (for a property put, the value
// under DISPID_PROPERTYPUT) at the front.
struct KAVLO_API TDispParams
{
  std::span<Variant> Args;
  std::span<const DISPID> NamedArgs; // the IDs of the first NamedArgs.size() entries of Args
  // Empty, or one flag per entry of Args: the argument is a variable of the
  // caller that the callee may change (OLE's VT_BYREF).
  std::span<const bool> ByRef = {};
};

class KAVLO_API IDispatch : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{00020400-0000-0000-C000-000000000046}");

  // IDs of a member (names[0]) and of its named parameters (the rest);
  // DISP_E_UNKNOWNNAME with DISPID_UNKNOWN for the names not known.
  virtual HRESULT GetIDsOfNames(std::span<const std::string> names, std::span<DISPID> ids) = 0;
  // Whether the member is a property or a method; dmkUnknown for an ID the
  // object does not have.
  virtual TDispMemberKind GetMemberKind(DISPID member) = 0;
  // Calls a method, reads or writes a property. Arguments may be changed in
  // place (by-reference parameters); result, excepInfo and argErr may be
  // null. A failure of the member itself answers DISP_E_EXCEPTION with
  // excepInfo filled in; argErr receives the index (in Args) of an argument
  // that did not fit.
  virtual HRESULT Invoke(DISPID member, TDispatchFlags flags, TDispParams& params, Variant* result,
                         TExcepInfo* excepInfo, std::uint32_t* argErr) = 0;
};

// Walks the items of a collection, as For Each reads them.
class KAVLO_API IEnumVariant : public virtual IInterface
{
public:
  // The next item; false when there is none left.
  virtual bool Next(Variant& item) = 0;
  // Starts the walk again from the first item.
  virtual void Reset() = 0;
};

// A failed late-bound call: the error result and what the object reported.
class KAVLO_API EOleException : public EOleSysError
{
public:
  EOleException(std::string message, HRESULT errorCode, std::string source, std::string helpFile,
                std::uint32_t helpContext)
    : EOleSysError(std::move(message), errorCode),
      FSource(std::move(source)),
      FHelpFile(std::move(helpFile)),
      FHelpContext(helpContext)
  {}

  // What the object reported beside the message.
  const std::string& Source() const { return FSource; }
  const std::string& HelpFile() const { return FHelpFile; }
  std::uint32_t HelpContext() const { return FHelpContext; }

private:
  std::string FSource;
  std::string FHelpFile;
  std::uint32_t FHelpContext;
};

// Calls the member by name with the arguments first argument first (for a
// put, the value last); a failure raises EOleException carrying the
// object's description (or the text of the error result).
KAVLO_API Variant DispatchInvoke(IDispatch& target, std::string_view name, TDispatchFlags flags,
                                 std::span<const Variant> args = {});
// Invoke by ID with the same arguments and error handling.
KAVLO_API Variant DispatchInvoke(IDispatch& target, DISPID member, TDispatchFlags flags,
                                 std::span<const Variant> args = {});

} // namespace Kavlo::Platform
