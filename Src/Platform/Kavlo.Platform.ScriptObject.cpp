/*
 * Implements script objects in three layers: a registered member table, the shared Invoke
 * protocol, and an object that resolves names and kinds through its table. Invoke sorts a request
 * by its flags, turns the arguments from last-first into script order and hands them to
 * CallMethodOrGet or CallPut of the derived class. A plain property read with arguments takes a
 * detour through IndexPropertyValue, which invokes the default member of the value.
 */
#include "Platform/Kavlo.Platform.ScriptObject.h"

#include "Platform/Kavlo.Platform.InstanceList.h"
#include "Platform/Kavlo.Platform.MemberCall.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace Kavlo::Platform {

// The member table

TScriptMemberTable::TScriptMemberTable(std::string_view owner, std::span<const TScriptMember> members)
  : FOwner(owner), FMembers(members)
{
  // FOwner and FMembers are views and the registry keeps this address, so the text, the member
  // array and the table must all stay alive while they are used.
  TInstanceList<TScriptMemberTable>::Add(this);
}

DISPID TScriptMemberTable::NumberOf(std::string_view name) const
{
  for (const TScriptMember& member : FMembers)
    if (SameName(member.Name, name))
      return member.Number;
  return DISPID_UNKNOWN;
}

TDispMemberKind TScriptMemberTable::KindOf(DISPID number) const
{
  // Several names may share a number; the first entry decides the kind.
  const auto found = std::ranges::find(FMembers, number, &TScriptMember::Number);
  return found == FMembers.end() ? TDispMemberKind::dmkUnknown : found->Kind;
}

std::vector<const TScriptMemberTable*> TScriptMemberTable::All()
{
  return TInstanceList<TScriptMemberTable>::All();
}

std::vector<std::string> ScriptMemberTableFaults(const TScriptMemberTable& table)
{
  std::vector<std::string> faults;
  const std::string owner(table.Owner());
  std::set<std::string_view> names;
  std::map<DISPID, TDispMemberKind> kinds;
  for (const TScriptMember& member : table.Members()) {
    const std::string name(member.Name);
    if (name.empty())
      faults.push_back(owner + ": a member name is empty");
    else if (FoldName(name) != name)
      faults.push_back(owner + ": the member name \"" + name + "\" is not in lower case");
    // The set holds views, so it takes member.Name, which outlives the loop, and not the local
    // copy.
    if (!names.insert(member.Name).second)
      faults.push_back(owner + ": the member name \"" + name + "\" is listed twice");
    const auto [kind, added] = kinds.emplace(member.Number, member.Kind);
    if (!added && kind->second != member.Kind)
      faults.push_back(owner + ": the member number " + std::to_string(member.Number) + " (\"" + name +
                       "\") is both a property and a method");
  }
  return faults;
}

// The protocol

HRESULT TScriptDispatch::Invoke(DISPID member, TDispatchFlags flags, TDispParams& params, Variant* result,
                                TExcepInfo* excepInfo, std::uint32_t* /*argErr*/)
{
  if (member == DISPID_UNKNOWN)
    return DISP_E_MEMBERNOTFOUND;
  // Method and read together count as a read; only the bare method flag stays a method call.
  const TDispatchFlags access = flags == DISPATCH_METHOD ? DISPATCH_METHOD : flags & ~DISPATCH_METHOD;
  try {
    switch (access) {
    case DISPATCH_METHOD:
    case DISPATCH_PROPERTYGET: {
      // The caller may pass no result, but members are given a reference to write to.
      std::optional<Variant> ignored;
      Variant& target = result ? *result : ignored.emplace();
      if (params.Args.empty()) { // nothing to put in order or to give back
        bool writeBack = false;
        return CallMethodOrGet(member, {}, !params.NamedArgs.empty(), target, writeBack);
      }
      return CallWithArguments(member, access, params, target, excepInfo);
    }
    case DISPATCH_PROPERTYPUT:
    case DISPATCH_PROPERTYPUTREF:
    case DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF: {
      if (params.Args.empty())
        return DISP_E_BADPARAMCOUNT;
      // The value comes first, the index arguments after it, last first.
      const std::vector<Variant> index(params.Args.rbegin(), params.Args.rend() - 1);
      // For obj.Cell(1, 2) = 9, Args is {9, 2, 1}: the value is 9 and index becomes {1, 2}.
      return CallPut(member, params.Args[0], index);
    }
    default:
      return DISP_E_MEMBERNOTFOUND;
    }
  } catch (...) {
    return ReportRaised(excepInfo);
  }
}

HRESULT TScriptDispatch::CallWithArguments(DISPID member, TDispatchFlags access, TDispParams& params, Variant& result,
                                           TExcepInfo* excepInfo)
{
  std::vector<Variant> args(params.Args.rbegin(), params.Args.rend());
  const bool namedArgs = !params.NamedArgs.empty();
  const bool propertyRead = access == DISPATCH_PROPERTYGET || access == DISPATCH_METHOD;
  // The default member is excluded because IndexPropertyValue ends in an Invoke of it: for
  // obj.Items(0), that second call must hand 0 to the member itself. Named arguments skip the
  // detour as well, since it passes no names on.
  if (propertyRead && !namedArgs && member != DISPID_VALUE && GetMemberKind(member) == TDispMemberKind::dmkProperty)
    return IndexPropertyValue(member, args, result, excepInfo);
  bool writeBack = false;
  const HRESULT code = CallMethodOrGet(member, args, namedArgs, result, writeBack);
  // Reversed again to match the caller's order: {a, b} goes back as {b, a}.
  if (Succeeded(code) && writeBack)
    std::move(args.rbegin(), args.rend(), params.Args.begin());
  return code;
}

HRESULT TScriptDispatch::IndexPropertyValue(DISPID member, std::span<const Variant> args, Variant& result,
                                            TExcepInfo* excepInfo)
{
  Variant value;
  bool nothingToGiveBack = false;
  const HRESULT read = CallMethodOrGet(member, {}, false, value, nothingToGiveBack);
  if (Failed(read))
    return read;
  const IDispatchPtr object = value.VarType() == varDispatch ? value.AsDispatch() : nullptr;
  if (!object)
    return DISP_E_BADPARAMCOUNT; // a value that is no object takes no index
  // Invoke expects the last argument first, so (1, 2) becomes {2, 1}. Arguments the default member
  // changes are written back to this local copy and do not reach the caller.
  std::vector<Variant> reversed(args.rbegin(), args.rend());
  TDispParams params;
  params.Args = reversed;
  return object->Invoke(DISPID_VALUE, CallFlagsOf(object->GetMemberKind(DISPID_VALUE)), params, &result, excepInfo,
                        nullptr);
}

// The object over a table

HRESULT TScriptObject::GetIDsOfNames(std::span<const std::string> names, std::span<DISPID> ids)
{
  if (names.empty())
    return DISP_E_UNKNOWNNAME;
  // Filled beforehand so that an early return leaves the remaining IDs unknown. ids needs at least
  // as many elements as names.
  std::fill(ids.begin(), ids.end(), DISPID_UNKNOWN);
  for (std::size_t i = 0; i < names.size(); ++i) {
    ids[i] = GetIDOfName(names[i]);
    if (ids[i] == DISPID_UNKNOWN)
      return DISP_E_UNKNOWNNAME;
  }
  return S_OK;
}

TDispMemberKind TScriptObject::GetMemberKind(DISPID member)
{
  // A member known only to an overridden GetIDOfName is dmkUnknown here, unless the kind is
  // overridden too; its arguments then go straight to CallMethodOrGet.
  return MemberTable().KindOf(member);
}

DISPID TScriptObject::GetIDOfName(const std::string& name)
{
  return MemberTable().NumberOf(name);
}

} // namespace Kavlo::Platform
