/*
 * Answers scripts that look up, read, call and assign members of a wrapped object, of the wrapper
 * itself or of a class. GetIDsOfNames turns a name into a number, Invoke serves plain property
 * reads directly and leaves the rest to TScriptDispatchProtocol, and CallMethodOrGet and CallPut
 * carry out the access. The source kind, fixed at construction, decides which instance the members
 * act on. Components owned by the source get numbers after those of the member list.
 */
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Classes/Kavlo.Core.Classes.ComponentOwner.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Data.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Values.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <algorithm>
#include <vector>

namespace Kavlo {

using namespace Platform;

namespace {

// A property read or a call without arguments, which for a property is a
// read as well.
bool IsPlainRead(TDispatchFlags flags, const TDispParams& params)
{
  // Scripts often send the method and get flags together, since the syntax does not tell a call
  // from a read. With DISPATCH_METHOD 1 and DISPATCH_PROPERTYGET 2, the value 3 loses its method
  // bit and equals 2; a put never matches.
  const bool get = (flags & ~DISPATCH_METHOD) == DISPATCH_PROPERTYGET || flags == DISPATCH_METHOD;
  return get && params.Args.empty() && params.NamedArgs.empty();
}

bool HasByReferenceParameter(const TMethodMeta& method)
{
  return std::ranges::any_of(method.Parameters, &TParameterMeta::ByReference);
}

// Whether the argument suits the parameter: a variable the script has not
// assigned yet suits a by-reference parameter, which gives it its value.
bool ArgumentSuits(const TParameterMeta& parameter, const Variant& argument)
{
  return ArgumentFits(argument.VarType(), parameter.VarType) ||
    (parameter.ByReference && argument.VarType() == varEmpty);
}

// What a call gives the script: nothing (Null) for a procedure.
Variant CallResult(const TMemberData& member, Variant value)
{
  // A script function's value goes out unchanged, so the routine must return something scripts can
  // use. Only declared methods have their objects wrapped by ScriptValueOf.
  switch (member.MemberType) {
  case TMemberType::mtScriptProc:
    return Variant::Null();
  case TMemberType::mtScriptFunc:
    return value;
  default:
    const TMethodKind kind = member.Method->Kind;
    if (kind == TMethodKind::mkProcedure || kind == TMethodKind::mkClassProcedure)
      return Variant::Null();
    return ScriptValueOf(std::move(value));
  }
}

} // namespace

TDispatchWrapper::TDispatchWrapper(IInterfacePtr source, TMemberListPtr members)
  : TDispatchWrapper(TSourceKind::skObject, std::move(source), std::move(members))
{}

// The wrapper is its own source: the members are called on this object, and FSource stays null.
TDispatchWrapper::TDispatchWrapper(TMemberListPtr members)
  : TDispatchWrapper(TSourceKind::skSelf, nullptr, std::move(members))
{}

// FReads is taken from FMembers, so FMembers must be declared before it, as members are
// initialised in declaration order. For the other kinds FReads stays empty, which keeps Invoke
// from dereferencing a null FSource.
TDispatchWrapper::TDispatchWrapper(TSourceKind kind, IInterfacePtr source, TMemberListPtr members)
  : FSourceKind(kind),
    FSource(std::move(source)),
    FMembers(std::move(members)),
    FReads(kind == TSourceKind::skObject ? FMembers->ScriptValueReads() : std::span<const TScriptValueRead>())
{
  if (FSourceKind == TSourceKind::skObject)
    NumberComponents();
}

std::shared_ptr<TDispatchWrapper> TDispatchWrapper::NewClassWrapper(TMemberListPtr members)
{
  // No instance exists, so Source returns nullptr and methods are invoked without one.
  return std::shared_ptr<TDispatchWrapper>(new TDispatchWrapper(TSourceKind::skClass, nullptr, std::move(members)));
}

void TDispatchWrapper::NumberComponents()
{
  auto* owner = dynamic_cast<IComponentOwner*>(FSource.get());
  const int count = owner ? owner->GetComponentCount() : 0;
  if (count <= 0)
    return;
  // Starts past the member list's numbers so the two cannot be confused. If NextID gives 10, three
  // components get 11, 12 and 13.
  FComponentIDStart = FMembers->NextID() + 1;
  FComponentCount = count;
  // When two components share a name, the later one gets it.
  for (int i = 0; i < count; ++i)
    FComponentIDs.insert_or_assign(owner->GetComponentName(i), FComponentIDStart + i);
}

// The pointer is borrowed and is null for a class wrapper; SourceOwner gives the owning
// counterpart.
IInterface* TDispatchWrapper::Source()
{
  switch (FSourceKind) {
  case TSourceKind::skObject:
    return FSource.get();
  case TSourceKind::skSelf:
    return this;
  default:
    return nullptr;
  }
}

IInterfacePtr TDispatchWrapper::SourceOwner()
{
  // Locking the weak pointer gives null while no shared_ptr owns the wrapper, as in its
  // constructor, where shared_from_this would throw.
  return FSourceKind == TSourceKind::skSelf ? IInterfacePtr(weak_from_this().lock()) : FSource;
}

IInterfacePtr TDispatchWrapper::GetObject()
{
  return SourceOwner();
}

HRESULT TDispatchWrapper::GetIDsOfNames(std::span<const std::string> names, std::span<DISPID> ids)
{
  // Also guards the accesses to the first name and first id below; ids must have room for as many
  // entries as names.
  if (names.empty())
    return E_INVALIDARG;
  std::fill(ids.begin() + 1, ids.end(), DISPID_UNKNOWN);
  // The member list is asked first, so a declared member hides a component of the same name.
  DISPID id = FMembers->IDOfName(names[0]);
  if (id == DISPID_UNKNOWN)
    if (const auto found = FComponentIDs.find(names[0]); found != FComponentIDs.end())
      id = found->second;
  if (id == DISPID_UNKNOWN) {
    ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  if (names.size() > 1)
    return DISP_E_UNKNOWNNAME; // members take no named parameters
  ids[0] = id;
  return S_OK;
}

TDispMemberKind TDispatchWrapper::GetMemberKind(DISPID member)
{
  if (const TMemberData* data = FMembers->MemberOf(member))
    return data->Kind();
  // With start 11 and count 3 the numbers 11 to 13 are components. A negative start means that
  // none were numbered.
  const bool component =
    FComponentIDStart >= 0 && member >= FComponentIDStart && member < FComponentIDStart + FComponentCount;
  return component ? TDispMemberKind::dmkProperty : TDispMemberKind::dmkUnknown;
}

HRESULT TDispatchWrapper::Invoke(DISPID member, TDispatchFlags flags, TDispParams& params, Variant* result,
                                 TExcepInfo* excepInfo, std::uint32_t* argErr)
{
  const auto index = static_cast<std::size_t>(member); // a negative number is out of range
  // The table is indexed by member number, and an empty entry means the member has no direct read.
  // Without a place for the result the general path is taken too.
  if (index < FReads.size() && FReads[index] && result && IsPlainRead(flags, params)) {
    try {
      FReads[index](*FSource, *result);
      return S_OK;
    } catch (...) {
      // The caller expects an HRESULT, so whatever the getter throws is turned into one here.
      return ReportRaisedException(excepInfo);
    }
  }
  return TScriptDispatchProtocol::Invoke(member, flags, params, result, excepInfo, argErr);
}

HRESULT TDispatchWrapper::CallMethodOrGet(DISPID member, std::span<Variant> args, bool namedArgs, Variant& result,
                                          bool& writeBack)
{
  if (namedArgs)
    return DISP_E_NONAMEDARGS;
  const TMemberData* data = FMembers->MemberOf(member);
  if (!data) {
    if (FComponentIDStart < 0 || member < FComponentIDStart)
      return DISP_E_MEMBERNOTFOUND;
    // Not tested for null: a start of zero or more is set only after the same cast succeeded in
    // NumberComponents.
    auto* owner = dynamic_cast<IComponentOwner*>(FSource.get());
    const int index = member - FComponentIDStart;
    // The count is asked again because components may have gone since the numbers were given out.
    // With start 11, member 13 is index 2 and fails once only two are left.
    if (index >= owner->GetComponentCount())
      return DISP_E_MEMBERNOTFOUND;
    result = ScriptValueOf(Variant(owner->GetComponent(index)));
    return S_OK;
  }
  if (data->Property) {
    const TPropertyMeta& property = *data->Property;
    // The ready-made read needs a real object in FSource; a wrapper that is its own source goes
    // through ReadProperty.
    if (property.ReadScriptValue && FSourceKind == TSourceKind::skObject) {
      property.ReadScriptValue(*FSource, result);
      return S_OK;
    }
    result = FSourceKind == TSourceKind::skObject ? ReadProperty(*data->Property, *FSource, FSource)
                                                  : ReadProperty(*data->Property, *Source(), SourceOwner());
    return S_OK;
  }
  if (data->Method)
    return CallMethod(*data, args, result, writeBack);
  // What is neither property nor method is an indexed property, which cannot be read without its
  // index. Only the first argument is used.
  if (args.empty())
    return DISP_E_MEMBERNOTFOUND;
  result = data->Accessor->GetValue(*Source(), args[0]);
  return S_OK;
}

HRESULT TDispatchWrapper::CallMethod(const TMemberData& member, std::span<Variant> args, Variant& result,
                                     bool& writeBack)
{
  const TMethodMeta& method = *member.Method;
  if (member.MemberType != TMemberType::mtRttiMember || method.TakesArgumentArray) {
    // A script routine gets the arguments themselves and may change them.
    result = CallResult(member, method.Invoke(Source(), args));
    // Tells the caller that args may have changed and must be copied back to the script's
    // variables.
    writeBack = true;
    return S_OK;
  }
  // Without arguments nothing is checked: the method itself raises for a
  // missing one.
  if (!args.empty() && method.Parameters.size() != args.size())
    return DISP_E_BADPARAMCOUNT;
  // All arguments are checked before the method runs, so a refused call has no effect. The range
  // check comes first because it names the range, where a mismatch gives only a code.
  for (std::size_t i = 0; i < args.size(); ++i) {
    CheckWholeNumberArgument(method.Parameters[i], member.Alias, i + 1, args[i]);
    if (!ArgumentSuits(method.Parameters[i], args[i]))
      return DISP_E_TYPEMISMATCH;
  }
  // The method works on converted copies, so the script's arguments stay untouched if it raises.
  std::vector<Variant> actual;
  actual.reserve(args.size());
  for (std::size_t i = 0; i < args.size(); ++i)
    actual.push_back(ArgumentFor(method.Parameters[i], args[i]));
  result = CallResult(member, method.Invoke(Source(), actual));
  if (HasByReferenceParameter(method)) {
    // Only by-reference arguments are replaced, and objects among them are wrapped again for the
    // script. The loop follows args, not Parameters, since a call without arguments may reach a
    // method that has parameters.
    for (std::size_t i = 0; i < args.size(); ++i)
      if (method.Parameters[i].ByReference)
        args[i] = ScriptValueOf(std::move(actual[i]));
    writeBack = true;
  }
  return S_OK;
}

HRESULT TDispatchWrapper::CallPut(DISPID member, const Variant& value, std::span<const Variant> index)
{
  const TMemberData* data = FMembers->MemberOf(member);
  if (!data)
    return E_FAIL; // owned components cannot be assigned
  // A read-only property and an unsuitable value both come back as false and give the same code;
  // an integer out of range raises instead.
  if (data->Property)
    return WriteProperty(*data->Property, data->Alias, *Source(), value) ? S_OK : DISP_E_TYPEMISMATCH;
  // Methods end here as well, since they have no accessor and cannot be assigned.
  if (!data->Accessor || index.empty())
    return E_FAIL;
  data->Accessor->SetValue(*Source(), index[0], value);
  return S_OK;
}

// Wrapper classes

TBaseWrapper::TBaseWrapper(const TClassMeta& ownClass, const TMemberListFilter& filter)
  : TDispatchWrapper(TDispatchWrapperData::GetMemberListForClass(ownClass, filter))
{}

const TClassMeta& TGlobalWrapper::ClassMeta()
{
  // Registered once, on the first call; later calls return the same meta.
  static const TClassMeta& meta = TClassBuilder<TGlobalWrapper>("TGlobalWrapper", nullptr)
                                    .ExposeMethods(TExposeRule{false, false, false, ""})
                                    .ExposeProperties(TExposeRule{false, false, false, ""})
                                    .Register();
  return meta;
}

TGlobalWrapper::TGlobalWrapper(const TClassMeta& ownClass)
  : TBaseWrapper(ownClass, TMemberListFilter{{TMemberVisibility::mvPublic}, {}})
{}

} // namespace Kavlo
