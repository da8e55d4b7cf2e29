#pragma once

#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.Dispatch.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// The base of hand-written objects that scripts call through IDispatch: a
// table of members (name, number, kind) and the Invoke protocol every such
// object shares. Each layer above adds how its exceptions become script
// errors.
namespace Kavlo::Platform {

// One member of a script object: its name (lower case; scripts may write it
// in any case), its number (DISPID_VALUE for the default member) and kind.
struct KAVLO_API TScriptMember
{
  std::string_view Name;
  DISPID Number;
  TDispMemberKind Kind;
};

// Table entries from a member enumeration, whose values are the numbers.
template <class TId>
requires std::is_enum_v<TId>
constexpr TScriptMember ScriptProperty(std::string_view name, TId id)
{
  return {name, static_cast<DISPID>(id), TDispMemberKind::dmkProperty};
}

// A property read and written with its index arguments.
template <class TId>
requires std::is_enum_v<TId>
constexpr TScriptMember ScriptIndexedProperty(std::string_view name, TId id)
{
  return {name, static_cast<DISPID>(id), TDispMemberKind::dmkIndexedProperty};
}

template <class TId>
requires std::is_enum_v<TId>
constexpr TScriptMember ScriptMethod(std::string_view name, TId id)
{
  return {name, static_cast<DISPID>(id), TDispMemberKind::dmkMethod};
}

// The members of one kind of script object. Every table registers itself
// on construction, so a test can check all of them: define each table once,
// at namespace scope, next to the object it serves (see TInstanceList).
class KAVLO_API TScriptMemberTable
{
public:
  // owner names the object in the registry's reports.
  TScriptMemberTable(std::string_view owner, std::span<const TScriptMember> members);
  TScriptMemberTable(const TScriptMemberTable&) = delete;
  TScriptMemberTable& operator=(const TScriptMemberTable&) = delete;

  std::string_view Owner() const { return FOwner; }
  std::span<const TScriptMember> Members() const { return FMembers; }
  // The number of the member of that name, without regard to case;
  // DISPID_UNKNOWN when the table lacks it.
  DISPID NumberOf(std::string_view name) const;
  // The kind of the member of that number; dmkUnknown when the table lacks it.
  TDispMemberKind KindOf(DISPID number) const;

  // Every table constructed so far, in the order they were made.
  static std::vector<const TScriptMemberTable*> All();

private:
  std::string_view FOwner;
  std::span<const TScriptMember> FMembers;
};

// What is wrong with a table: a name that is not lower case or appears
// twice, a number given two kinds; empty for a sound table.
KAVLO_API std::vector<std::string> ScriptMemberTableFaults(const TScriptMemberTable& table);

// The Invoke protocol: the call kind from the flags (a method call or
// property read, or a property write), the arguments turned into script
// order (first argument first), the value and index of a property write,
// arguments the member changed given back to the caller, and the read of a
// property with arguments: a property (dmkProperty, not the default
// member) takes none, so they index the value it gives through that
// value's default member (obj.Items(0) is obj.Items()(0)). An exception a
// member raises goes to ReportRaised. Takes no lock: a script object is
// called on the thread of the engine that holds it.
class KAVLO_API TScriptDispatch : public virtual IDispatch
{
public:
  HRESULT Invoke(DISPID member, TDispatchFlags flags, TDispParams& params, Variant* result, TExcepInfo* excepInfo,
                 std::uint32_t* argErr) override;

protected:
  // A method call or property read with the arguments first to last; the
  // result is only written when the call succeeds. Set writeBack when the
  // member may have changed arguments: they go back to the caller.
  virtual HRESULT CallMethodOrGet(DISPID member, std::span<Variant> args, bool namedArgs, Variant& result,
                                  bool& writeBack) = 0;
  // A property write; index holds the index arguments first to last.
  virtual HRESULT CallPut(DISPID member, const Variant& value, std::span<const Variant> index) = 0;
  // Called while an exception of a member is handled: answers it as the
  // script's error (DISP_E_EXCEPTION with excepInfo, when given, filled),
  // or rethrows what the layer does not report.
  virtual HRESULT ReportRaised(TExcepInfo* excepInfo) = 0;

private:
  HRESULT CallWithArguments(DISPID member, TDispatchFlags access, TDispParams& params, Variant& result,
                            TExcepInfo* excepInfo);
  HRESULT IndexPropertyValue(DISPID member, std::span<const Variant> args, Variant& result, TExcepInfo* excepInfo);
};

// A script object over a member table: names resolve through the table
// (or GetIDOfName, for objects with members beyond it), kinds come from it.
class KAVLO_API TScriptObject : public TScriptDispatch
{
public:
  // Each name goes through GetIDOfName; the first unknown one ends the call
  // with DISP_E_UNKNOWNNAME, the IDs before it filled in, the rest unknown.
  HRESULT GetIDsOfNames(std::span<const std::string> names, std::span<DISPID> ids) override;
  // The kind from the table; dmkUnknown for a number it lacks.
  TDispMemberKind GetMemberKind(DISPID member) override;

  // The number of a member; DISPID_UNKNOWN for a name the object does not know.
  virtual DISPID GetIDOfName(const std::string& name);

protected:
  virtual const TScriptMemberTable& MemberTable() const = 0;
};

} // namespace Kavlo::Platform
