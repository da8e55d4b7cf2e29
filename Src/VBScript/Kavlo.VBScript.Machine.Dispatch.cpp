/*
 * Carries out the calls, reads and stores that scripts make by name or on an object. Invoke sends
 * a call either to a script class instance through CallMember or to a host object by its member
 * number. LoadName, CallName and StoreName resolve a bare name in the same order: locals of the
 * frame an Eval or Execute runs in, then what BindName finds, which is a global, a named item or a
 * member of one. Host calls take their arguments last first, so these paths reverse them, and
 * calls with a call site put them back in order before WriteBack.
 */
#include "VBScript/Kavlo.VBScript.Machine.h"

#include "Platform/Kavlo.Platform.MemberCall.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "VBScript/Kavlo.VBScript.Conversions.h"
#include "VBScript/Kavlo.VBScript.Errors.h"
#include "VBScript/Kavlo.VBScript.Objects.h"

#include <algorithm>
#include <array>
#include <vector>

namespace Kavlo::VBScript {

using namespace Platform;

namespace {

// The object a variant holds without taking a reference; the variant keeps
// it alive.
IInterface* HeldObject(const Variant& value)
{
  const IInterfacePtr* object = value.InterfaceData();
  return object ? object->get() : nullptr;
}

// Gives null for Nothing, for values of other types and for host objects; the type must match
// exactly, so the result can be used without a further check.
TClassInstance* ScriptObject(const Variant& value)
{
  IInterface* const object = value.VarType() == varDispatch ? HeldObject(value) : nullptr;
  if (!object || typeid(*object) != typeid(TClassInstance))
    return nullptr;
  // The complete object is the instance: no class derives from it.
  return static_cast<TClassInstance*>(const_cast<void*>(dynamic_cast<const void*>(object)));
}

// The host object a call goes to and the number of the member it names;
// from the call site's cache when the site reached the same object last.
std::pair<IDispatch*, DISPID> HostMember(const Variant& target, const std::string* name, const TCallSite* site)
{
  const IInterfacePtr* const held = target.InterfaceData();
  const bool isDispatch = target.VarType() == varDispatch && held && *held;
  // The cache compares the object but not the name, so a call site must go with one name for good.
  // Default members skip it, as DISPID_VALUE needs no lookup.
  TMemberCache* const cache = name && site && isDispatch ? &site->LastMember : nullptr;
  // Two owners of which neither orders before the other are the same one. This tells the object
  // itself, where an equal address could belong to a later object.
  if (cache && cache->Dispatch && !cache->Object.owner_before(*held) && !held->owner_before(cache->Object))
    return {cache->Dispatch, cache->Member};
  IDispatch* const dispatch = isDispatch ? CompleteObjectCast<IDispatch>(held->get()) : nullptr;
  if (!dispatch) {
    // A member of Nothing wants an object; its default value one that is set.
    RaiseRuntimeError(held && *held ? reNoSuchMember : name ? reObjectRequired : reObjectNotSet);
  }
  DISPID id = DISPID_VALUE;
  if (name &&
      (Failed(dispatch->GetIDsOfNames(std::span<const std::string>(name, 1), std::span<DISPID>(&id, 1))) ||
       id == DISPID_UNKNOWN))
    RaiseRuntimeError(reNoSuchMember);
  if (cache)
    *cache = {*held, dispatch, id};
  return {dispatch, id};
}

// Which arguments of a call are variables, in the order Invoke takes them
// (last first); no flags when none is.
class TByRefFlags
{
public:
  // FFlags points into this object or its heap block, so the object must stay where it is and
  // outlive the host call.
  TByRefFlags(const TCallSite* site, int argc)
  {
    if (!site || argc == 0 || std::ranges::none_of(site->Args, &TArgRef::IsRefLike))
      return;
    const auto count = static_cast<std::size_t>(argc);
    if (count > FInline.size())
      FHeap = std::make_unique<bool[]>(count);
    bool* flags = FHeap ? FHeap.get() : FInline.data();
    // With three arguments the flag of the first lands at index 2. An argument the site does not
    // list counts as no variable.
    for (std::size_t i = 0; i < count; ++i)
      flags[count - 1 - i] = i < site->Args.size() && site->Args[i].IsRefLike();
    FFlags = std::span<const bool>(flags, count);
  }
  std::span<const bool> Flags() const { return FFlags; }

private:
  std::array<bool, 8> FInline{};
  std::unique_ptr<bool[]> FHeap;
  std::span<const bool> FFlags;
};

// A local of the frame an Eval or Execute runs in (frame.Scope), by name.
Variant* ScopeLocal(const TFrame& frame, const std::string& name)
{
  const std::string folded = FoldName(name);
  // An IsRef local is reached through Refs, as its value may belong to another frame. The pointer
  // leads to the procedure's own variable, so a store through it is seen there.
  for (const TProcedure::TLocalName& local : frame.Scope->Proc->LocalNames)
    if (local.Name == folded)
      return local.IsRef ? frame.Scope->Refs[local.Slot] : &frame.Scope->Locals[local.Slot];
  return nullptr;
}

} // namespace

Variant TMachine::Invoke(const Variant& target, const std::string* name, TDispatchFlags flags, Variant* args, int argc,
                         const TCallSite* site, TFrame* caller)
{
  if (!IsObject(target))
    RaiseRuntimeError(reObjectRequired);
  if (TClassInstance* object = ScriptObject(target)) {
    const TClassMember* member = nullptr;
    if (name) {
      // The second argument is true for a call from outside: from no frame, from a frame without
      // Me or from another instance, even one of the same class.
      member = object->FindMember(*name, !caller || !caller->Me || caller->Me.get() != object);
    } else if (object->Class()->DefaultMember >= 0) {
      member = &object->Class()->Members[static_cast<std::size_t>(object->Class()->DefaultMember)];
    }
    if (!member)
      RaiseRuntimeError(reNoSuchMember);
    // Script members get the arguments in source order, so this path leaves before the reversal
    // below.
    return CallMember(*object, *member, flags, args, argc, site, caller);
  }
  const auto [dispatch, id] = HostMember(target, name, site);
  // A member named as a call or a read is called by its kind, as every
  // script language calls it.
  if (flags == (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) {
    const TDispMemberKind kind = dispatch->GetMemberKind(id);
    flags = argc == 0 ? ReadFlagsOf(kind) : CallFlagsOf(kind);
  }
  // The arguments last first, as Invoke takes them.
  std::reverse(args, args + argc);
  static const DISPID putId = DISPID_PROPERTYPUT;
  TDispParams params;
  params.Args = std::span<Variant>(args, static_cast<std::size_t>(argc));
  const TByRefFlags byRef(site, argc);
  params.ByRef = byRef.Flags();
  // A put's value came last in args, so it is now first, where the named argument belongs:
  // o.Item(1) = 5 arrives as 1, 5 and goes out as 5, 1.
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))
    params.NamedArgs = std::span<const DISPID>(&putId, 1);
  Variant result;
  TExcepInfo info;
  const HRESULT hr = dispatch->Invoke(id, flags, params, &result, &info, nullptr);
  if (Failed(hr))
    RaiseHostError(hr, info);
  // The call site lists its arguments in source order, so that order is restored before WriteBack
  // uses both. A failed call writes nothing back.
  std::reverse(args, args + argc);
  if (site && caller)
    WriteBack(caller, site, args, argc);
  return result;
}

Variant TMachine::LoadName(TFrame& frame, int nameIndex)
{
  const std::string& name = frame.Proc->Names[static_cast<std::size_t>(nameIndex)];
  if (Variant* local = frame.Scope ? ScopeLocal(frame, name) : nullptr)
    return *local;
  const TNameBinding& binding = R.BindName(*frame.Proc, nameIndex);
  if (binding.Global >= 0) {
    TGlobal& global = R.FGlobals[static_cast<std::size_t>(binding.Global)];
    // A bare name of a procedure is a call without arguments.
    if (global.Proc)
      return Call(*global.Proc, nullptr, 0, nullptr, &frame, nullptr);
    return global.Value;
  }
  if (binding.Item >= 0) {
    const TNamedItem& item = R.FItems[static_cast<std::size_t>(binding.Item)];
    if (binding.ItemItself)
      return item.Value;
    Variant result;
    TDispParams params;
    TExcepInfo info;
    const HRESULT hr = item.Object->Invoke(binding.Member, ReadFlagsOf(item.Object->GetMemberKind(binding.Member)),
                                           params, &result, &info, nullptr);
    if (Failed(hr))
      RaiseHostError(hr, info);
    return result;
  }
  // Without Option Explicit an unknown name reads as Empty. Reading creates no global; storing
  // does, in StoreName.
  if (frame.Proc->OptionExplicit)
    RaiseRuntimeError(reUndefinedVariable);
  return Variant();
}

Variant TMachine::CallName(TFrame& frame, int nameIndex, Variant* args, int argc, const TCallSite* site)
{
  const std::string& name = frame.Proc->Names[static_cast<std::size_t>(nameIndex)];
  // Parentheses after a local index its array or call its object; without arguments a plain value
  // comes back as it is.
  if (Variant* local = frame.Scope ? ScopeLocal(frame, name) : nullptr)
    return Index(*local, args, argc);
  const TNameBinding& binding = R.BindName(*frame.Proc, nameIndex);
  if (binding.Global >= 0) {
    TGlobal& global = R.FGlobals[static_cast<std::size_t>(binding.Global)];
    if (global.Proc)
      return Call(*global.Proc, args, argc, site, &frame, nullptr);
    return Index(global.Value, args, argc);
  }
  if (binding.Item >= 0) {
    const TNamedItem& item = R.FItems[static_cast<std::size_t>(binding.Item)];
    if (binding.ItemItself)
      return Invoke(item.Value, nullptr, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, argc, site, &frame);
    // The host gets a reversed copy, so args keeps its values when the call fails.
    std::vector<Variant> reversed(args, args + argc);
    std::reverse(reversed.begin(), reversed.end());
    TDispParams params;
    params.Args = reversed;
    const TByRefFlags byRef(site, argc);
    params.ByRef = byRef.Flags();
    Variant result;
    TExcepInfo info;
    const TDispMemberKind kind = item.Object->GetMemberKind(binding.Member);
    const HRESULT hr = item.Object->Invoke(binding.Member, argc == 0 ? ReadFlagsOf(kind) : CallFlagsOf(kind), params,
                                           &result, &info, nullptr);
    if (Failed(hr))
      RaiseHostError(hr, info);
    // Takes the arguments back from the copy, with any change the host made to them: of three,
    // args[0] comes from reversed[2].
    for (int i = 0; i < argc; ++i)
      args[i] = std::move(reversed[static_cast<std::size_t>(argc - 1 - i)]);
    WriteBack(&frame, site, args, argc);
    return result;
  }
  // An unknown name called, with or without arguments, names no function.
  if (argc > 0 || !frame.Proc->OptionExplicit)
    RaiseRuntimeError(reTypeMismatch, name);
  RaiseRuntimeError(reUndefinedVariable);
}

void TMachine::StoreName(TFrame& frame, int nameIndex, Variant value, bool isSet, Variant* args, int argc)
{
  const std::string& name = frame.Proc->Names[static_cast<std::size_t>(nameIndex)];
  if (Variant* local = frame.Scope ? ScopeLocal(frame, name) : nullptr) {
    if (argc == 0)
      Assign(*local, std::move(value), isSet);
    else
      StoreIndexed(*local, args, argc, std::move(value), isSet);
    return;
  }
  const TNameBinding& binding = R.BindName(*frame.Proc, nameIndex);
  if (binding.Global >= 0) {
    TGlobal& global = R.FGlobals[static_cast<std::size_t>(binding.Global)];
    // Also stops indexed stores, so f(1) = 2 fails here when f is a procedure.
    if (global.Proc || global.IsConst)
      RaiseRuntimeError(reIllegalAssignment);
    if (argc == 0)
      Assign(global.Value, std::move(value), isSet);
    else
      StoreIndexed(global.Value, args, argc, std::move(value), isSet);
    return;
  }
  if (binding.Item >= 0 && !binding.ItemItself) {
    const TNamedItem& item = R.FItems[static_cast<std::size_t>(binding.Item)];
    std::vector<Variant> reversed;
    // The value goes first and the arguments follow last to first: p(1, 2) = 3 is sent as 3, 2, 1.
    reversed.push_back(std::move(value));
    for (int i = argc - 1; i >= 0; --i)
      reversed.push_back(args[i]);
    static const DISPID putId = DISPID_PROPERTYPUT;
    TDispParams params;
    params.Args = reversed;
    params.NamedArgs = std::span<const DISPID>(&putId, 1);
    TExcepInfo info;
    const HRESULT hr = item.Object->Invoke(binding.Member, isSet ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT,
                                           params, nullptr, &info, nullptr);
    if (Failed(hr))
      RaiseHostError(hr, info);
    return;
  }
  if (binding.ItemItself || frame.Proc->OptionExplicit)
    RaiseRuntimeError(binding.ItemItself ? reIllegalAssignment : reUndefinedVariable);
  // An indexed store cannot create a variable, as there would be no array to index.
  if (argc > 0)
    RaiseRuntimeError(reTypeMismatch);
  const int index = R.AddGlobal(name);
  Assign(R.FGlobals[static_cast<std::size_t>(index)].Value, std::move(value), isSet);
}

} // namespace Kavlo::VBScript
