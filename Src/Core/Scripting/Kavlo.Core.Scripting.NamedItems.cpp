/*
 * Implements the dispatch objects that let scripts read constants, reach script classes and use
 * the owner's variables by bare name. A caller turns a name into a number with GetIDsOfNames and
 * passes that number to Invoke. For constants and classes the number is an index into a list
 * filled in the constructor, so it stays valid for the life of the object; for user variables it
 * is whatever the owner returned. Only user variables can be written.
 */
#include "Core/Scripting/Kavlo.Core.Scripting.NamedItems.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassMeta.h"
#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Kavlo.Core.DispatchBase.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Data.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Registry.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Types.h"
#include "Platform/Kavlo.Platform.Dispatch.h"
#include "Platform/Kavlo.Platform.NameCompare.h"

#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace Kavlo {

using namespace Platform;

namespace {

// Only a property read (optionally as a call) reads a constant or a class.
bool IsReadFlags(TDispatchFlags flags)
{
  // The flags must match exactly: a put flag mixed with a read is refused, and so is
  // DISPATCH_METHOD alone.
  return flags == DISPATCH_PROPERTYGET || flags == (DISPATCH_METHOD | DISPATCH_PROPERTYGET);
}

// The look-up rule the constants and class objects share: one name only.
template <class TFind>
HRESULT LookUpOneName(std::span<const std::string> names, std::span<DISPID> ids, TFind find)
{
  if (names.empty() || ids.size() < names.size())
    return E_INVALIDARG;
  for (std::size_t i = 1; i < names.size(); ++i)
    ids[i] = DISPID_UNKNOWN;
  const DISPID id = find(names[0]);
  ids[0] = id;
  // In IDispatch the names after the first are parameter names, and these members take none, so
  // asking for one fails the call even when the first name is known. For two names with the first
  // at 3, ids becomes 3 and -1 and the result is DISP_E_UNKNOWNNAME.
  if (id == DISPID_UNKNOWN || names.size() > 1)
    return DISP_E_UNKNOWNNAME;
  return S_OK;
}

// The registered constants; identifiers are positions in registration order.
class TConstantsWrapper : public TWeakReferencedObject, public virtual IDispatch
{
public:
  TConstantsWrapper()
  {
    for (auto& [name, value] : TDispatchWrapperData::Constants()) {
      // The size before push_back is the new index: the first constant gets 0, the second 1.
      // emplace keeps an existing entry, so of two names that differ only in ASCII case the first
      // keeps the name, while the second still takes a slot and the numbering holds.
      const auto id = static_cast<DISPID>(FValues.size());
      FValues.push_back(value);
      FIDs.emplace(ScriptLanguageKey(name), id);
    }
  }

  HRESULT GetIDsOfNames(std::span<const std::string> names, std::span<DISPID> ids) override
  {
    return LookUpOneName(names, ids, [this](const std::string& name) {
      const auto found = FIDs.find(ScriptLanguageKey(name));
      return found == FIDs.end() ? DISPID_UNKNOWN : found->second;
    });
  }
  TDispMemberKind GetMemberKind(DISPID member) override
  {
    return Known(member) ? TDispMemberKind::dmkProperty : TDispMemberKind::dmkUnknown;
  }
  HRESULT Invoke(DISPID member, TDispatchFlags flags, TDispParams&, Variant* result, TExcepInfo*,
                 std::uint32_t*) override
  {
    if (!IsReadFlags(flags) || !Known(member))
      return DISP_E_MEMBERNOTFOUND;
    if (result)
      *result = FValues[static_cast<std::size_t>(member)];
    return S_OK;
  }

private:
  bool Known(DISPID member) const { return member >= 0 && static_cast<std::size_t>(member) < FValues.size(); }

  std::vector<Variant> FValues;
  std::unordered_map<std::string, DISPID> FIDs; // by lower-cased name
};

// The registered script classes; each member gives the class-level object
// of its class, made once and then reused.
//
// Locks: FLock guards the cache of class-level objects; nothing else
// changes after construction.
class TClassDispatchWrapper : public TWeakReferencedObject, public virtual IDispatch
{
public:
  TClassDispatchWrapper() : FClasses(TDispatchWrapperData::ClassWrappers()) {}

  HRESULT GetIDsOfNames(std::span<const std::string> names, std::span<DISPID> ids) override
  {
    return LookUpOneName(names, ids, [this](const std::string& name) {
      for (std::size_t i = 0; i < FClasses.size(); ++i)
        if (SameName(FClasses[i]->Name(), name))
          return static_cast<DISPID>(i);
      return DISPID_UNKNOWN;
    });
  }
  TDispMemberKind GetMemberKind(DISPID member) override
  {
    return Known(member) ? TDispMemberKind::dmkProperty : TDispMemberKind::dmkUnknown;
  }
  HRESULT Invoke(DISPID member, TDispatchFlags flags, TDispParams&, Variant* result, TExcepInfo* excepInfo,
                 std::uint32_t*) override
  {
    if (member == DISPID_UNKNOWN || !IsReadFlags(flags))
      return DISP_E_MEMBERNOTFOUND;
    // Unlike for the constants, a number outside the list gives E_FAIL; DISPID_UNKNOWN has already
    // been answered above.
    if (!Known(member))
      return E_FAIL;
    try {
      const IDispatchPtr object = ClassObject(*FClasses[static_cast<std::size_t>(member)]);
      if (!object)
        return E_FAIL;
      if (result)
        *result = Variant(object);
      return S_OK;
    } catch (...) {
      return ReportRaisedException(excepInfo);
    }
  }

private:
  bool Known(DISPID member) const { return member >= 0 && static_cast<std::size_t>(member) < FClasses.size(); }

  IDispatchPtr ClassObject(const TClassMeta& cls)
  {
    // The lock stays held while the registry makes the object, so two threads asking for one class
    // share one object. std::mutex is not recursive, so that call must not come back here on the
    // same thread. A null result leaves the slot empty, and the next read tries again.
    std::lock_guard lock(FLock);
    IDispatchPtr& object = FObjects[&cls];
    if (!object)
      object = TDispatchWrapperRegistry::GetClassDispatchWrapper(cls);
    return object;
  }

  // Const because the numbers given to scripts are indexes into it.
  const std::vector<const TClassMeta*> FClasses;
  std::mutex FLock;
  std::map<const TClassMeta*, IDispatchPtr> FObjects;
};

// The owner's bare variable names.
class TUserVarWrapper : public TWeakReferencedObject, public virtual IDispatch
{
public:
  explicit TUserVarWrapper(IScriptUserVariables& owner) : FOwner(owner) {}

  HRESULT GetIDsOfNames(std::span<const std::string> names, std::span<DISPID> ids) override
  {
    if (names.empty() || ids.size() < names.size())
      return E_INVALIDARG;
    // Extra names are marked unknown but, unlike in LookUpOneName, do not fail the call: a known
    // first name still gives S_OK.
    for (std::size_t i = 1; i < names.size(); ++i)
      ids[i] = DISPID_UNKNOWN;
    ids[0] = FOwner.GetUserVarID(names[0]);
    return ids[0] == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK;
  }
  TDispMemberKind GetMemberKind(DISPID member) override
  {
    return member == DISPID_UNKNOWN ? TDispMemberKind::dmkUnknown : TDispMemberKind::dmkProperty;
  }
  HRESULT Invoke(DISPID member, TDispatchFlags flags, TDispParams& params, Variant* result, TExcepInfo* excepInfo,
                 std::uint32_t*) override
  {
    if (member == DISPID_UNKNOWN)
      return DISP_E_MEMBERNOTFOUND;
    try {
      // DISPATCH_METHOD is dropped for the write test, so a put that also carries it is still a
      // put. With 1, 2, 4 and 8 for method, get, put and putref, flags 1, 2 or 3 read and 5
      // writes, while 6 mixes get and put and ends in DISP_E_MEMBERNOTFOUND.
      const TDispatchFlags access = flags & ~DISPATCH_METHOD;
      if (flags != 0 && (flags & ~(DISPATCH_METHOD | DISPATCH_PROPERTYGET)) == 0) {
        // The owner is asked even when the caller wants no result, so an exception it raises is
        // still reported.
        Variant value = FOwner.GetUserVar(member);
        if (result)
          *result = std::move(value);
        return S_OK;
      }
      if (access != 0 && (access & ~(DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) == 0) {
        if (params.Args.empty())
          return DISP_E_BADPARAMCOUNT;
        return FOwner.SetUserVar(member, params.Args[0]);
      }
      return DISP_E_MEMBERNOTFOUND;
    } catch (...) {
      return ReportRaisedException(excepInfo);
    }
  }

private:
  IScriptUserVariables& FOwner;
};

} // namespace

IDispatchPtr CreateConstantsWrapper()
{
  return std::make_shared<TConstantsWrapper>();
}

IDispatchPtr GetClassDispatchWrapper()
{
  // A local static is initialized once even when several threads ask at the same time, and sharing
  // the object also shares its cache of class-level objects.
  static const IDispatchPtr classes = std::make_shared<TClassDispatchWrapper>();
  return classes;
}

IDispatchPtr CreateUserVarWrapper(IScriptUserVariables& owner)
{
  return std::make_shared<TUserVarWrapper>(owner);
}

} // namespace Kavlo
