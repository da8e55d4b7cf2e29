#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Kavlo.Core.DispatchBase.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Members.h"

#include <memory>
#include <span>
#include <string>
#include <unordered_map>

namespace Kavlo {

// Makes any declared object (or a class, for its constructors and class
// methods) callable from scripts: names resolve without regard to case to
// the numbers of the member list, and calls convert between variants and
// the members' own types. Objects in results reach the script wrapped in
// turn; a null object as Nothing. The wrapper holds the object it wraps.
// Takes no lock: it is used on the thread of the engine that holds it, and
// its member list never changes.
class TDispatchWrapper : public TWeakReferencedObject, public TScriptDispatchProtocol, public virtual IDispatchWrapper
{
public:
  // An instance wrapper of source over its class's members.
  TDispatchWrapper(IInterfacePtr source, TMemberListPtr members);
  // A class wrapper over a class's constructors and class methods.
  static std::shared_ptr<TDispatchWrapper> NewClassWrapper(TMemberListPtr members);

  // IDispatch: members take no named parameters, so a name asked for with
  // parameter names is unknown.
  Platform::HRESULT GetIDsOfNames(std::span<const std::string> names, std::span<Platform::DISPID> ids) override;
  Platform::TDispMemberKind GetMemberKind(Platform::DISPID member) override;
  // A typed read of a property without arguments skips the general protocol.
  Platform::HRESULT Invoke(Platform::DISPID member, Platform::TDispatchFlags flags, Platform::TDispParams& params,
                           Platform::Variant* result, Platform::TExcepInfo* excepInfo, std::uint32_t* argErr) final;

  // IDispatchWrapper
  IInterfacePtr GetObject() override;

  const TMemberList& MemberList() const { return *FMembers; }

protected:
  // A wrapper class's instance: it is its own source.
  explicit TDispatchWrapper(TMemberListPtr members);

  // TScriptDispatchProtocol
  Platform::HRESULT CallMethodOrGet(Platform::DISPID member, std::span<Platform::Variant> args, bool namedArgs,
                                    Platform::Variant& result, bool& writeBack) override;
  Platform::HRESULT CallPut(Platform::DISPID member, const Platform::Variant& value,
                            std::span<const Platform::Variant> index) override;

private:
  enum class TSourceKind { skObject, skSelf, skClass };

  TDispatchWrapper(TSourceKind kind, IInterfacePtr source, TMemberListPtr members);

  // The object members are called on; nullptr for a class wrapper.
  IInterface* Source();
  // The owner of the source, for results that live inside it.
  IInterfacePtr SourceOwner();
  void NumberComponents();
  Platform::HRESULT CallMethod(const TMemberData& member, std::span<Platform::Variant> args, Platform::Variant& result,
                               bool& writeBack);

  const TSourceKind FSourceKind;
  const IInterfacePtr FSource; // the object of an instance wrapper
  const TMemberListPtr FMembers;
  // The members' typed reads by number, for an instance wrapper; empty for
  // the others.
  const std::span<const TScriptValueRead> FReads;
  // Owned components, numbered after the members (-1: none).
  Platform::DISPID FComponentIDStart = -1;
  int FComponentCount = 0;
  std::unordered_map<std::string, Platform::DISPID, Platform::TNameHash, Platform::TNameEqual> FComponentIDs;
};

// Base of hand-made wrapper classes: scripts see the wrapper class's own
// declared members, called on the wrapper itself, in place of those of the
// object it stands for. A derived class keeps the object.
class TBaseWrapper : public TDispatchWrapper
{
protected:
  TBaseWrapper(const TClassMeta& ownClass, const TMemberListFilter& filter);
};

// Base of wrapper classes whose public methods become global functions of
// every script. Its declaration stops the member walk: a global wrapper
// class shows the methods declared by itself and its ancestors below this
// class.
class TGlobalWrapper : public TBaseWrapper
{
public:
  static const TClassMeta& ClassMeta();

protected:
  explicit TGlobalWrapper(const TClassMeta& ownClass);
};

} // namespace Kavlo
