/*
 * Chooses the script object for a C++ object or class, finds the object behind a script value, and
 * passes registrations on to TDispatchWrapperData. The GetDispatchWrapper calls meet in Wrap,
 * which tries the object itself, then a registered wrapper class, then a plain TDispatchWrapper
 * over the class's member list. The method registrations meet in RegisterAMethod, which checks the
 * method before recording it. RegisterClass must come before GetClassDispatchWrapper can give
 * anything but nullptr.
 */
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Registry.h"

#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.RTTI.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <typeindex>

namespace Kavlo {

using namespace Platform;

namespace {

const TMemberListFilter PublicMethodsFilter{{TMemberVisibility::mvPublic}, {TMemberVisibility::mvPublished}};

// The member list of objects whose class was never declared.
TMemberListPtr NoMembers()
{
  // Built once, on the first call, and shared by the wrappers of all such objects, so it is sealed
  // before it is handed out.
  static const TMemberListPtr none = [] {
    auto list = std::make_shared<TMemberList>();
    list->Seal(false);
    return list;
  }();
  return none;
}

// The object's script object; wrapperClass off skips the wrapper class
// registered for its class.
IDispatchPtr Wrap(const IInterfacePtr& object, bool instanceCheck, const TMemberListFilter& filter,
                  bool wrapperClass = true)
{
  if (!object)
    return nullptr;
  // An object that is already a script object goes out as it is, so a wrapper is not wrapped a
  // second time.
  if (instanceCheck)
    if (IDispatchPtr dispatch = Supports<IDispatch>(object))
      return dispatch;
  const TClassMeta* meta = ClassMetaOf(*object);
  if (!meta)
    return std::make_shared<TDispatchWrapper>(object, NoMembers());
  // A registered factory decides alone what scripts see: the filter plays no part on this path.
  if (wrapperClass)
    if (const TWrapperFactory factory = TDispatchWrapperData::GetWrapperClass(*meta))
      return factory(object);
  return std::make_shared<TDispatchWrapper>(object, TDispatchWrapperData::GetMemberListForClass(*meta, filter));
}

} // namespace

IDispatchPtr TDispatchWrapperRegistry::GetDispatchWrapper(const IInterfacePtr& object)
{
  return GetDispatchWrapper2(object, true);
}

IDispatchPtr TDispatchWrapperRegistry::GetDispatchWrapper2(const IInterfacePtr& object, bool instanceCheck)
{
  return Wrap(object, instanceCheck, {});
}

IDispatchPtr TDispatchWrapperRegistry::GetDispatchWrapper3(const IInterfacePtr& object, bool instanceCheck)
{
  // The wrapper class is left out because its own factory may call this for the same object and
  // would otherwise be entered again without end.
  return Wrap(object, instanceCheck, PublicMethodsFilter, false);
}

IDispatchPtr TDispatchWrapperRegistry::GetStringListWrapper(const std::shared_ptr<TStringList>& strings)
{
  const TWrapperFactory factory = TDispatchWrapperData::GetWrapperFor(typeid(TStringList));
  if (!factory)
    throw Exception("No script object is registered for string lists");
  return factory(strings);
}

IDispatchPtr TDispatchWrapperRegistry::GetClassDispatchWrapper(const TClassMeta& cls)
{
  // A class that has no class wrapper members gives a null list here, which becomes a null script
  // object.
  const TMemberListPtr members = TDispatchWrapperData::GetClassWrapperMembers(cls);
  return members ? TDispatchWrapper::NewClassWrapper(members) : nullptr;
}

IInterfacePtr TDispatchWrapperRegistry::ObjectFromVar(const Variant& value)
{
  // The type is tested first so that numbers, texts and Null never reach AsInterface.
  if (value.VarType() != varDispatch && value.VarType() != varUnknown)
    return nullptr;
  // The cast gives null for foreign script objects and for a null reference; a class wrapper
  // passes it, but its GetObject returns nullptr as there is no instance.
  const auto wrapper = std::dynamic_pointer_cast<IDispatchWrapper>(value.AsInterface());
  return wrapper ? wrapper->GetObject() : nullptr;
}

// Both checks raise before anything is recorded, so a failed call leaves the tables as they were.
// The cached class info is dropped only when the member was really added, because only then does
// it lack a member.
void TDispatchWrapperRegistry::RegisterAMethod(TMemberType memberType, const TClassMeta& cls,
                                               const std::string& scriptName, const std::string& methodName)
{
  const std::string& name = scriptName.empty() ? methodName : scriptName;
  const TMethodMeta* method = cls.FindMethod(methodName);
  if (!method)
    throw Exception("No RTTI for method : " + methodName);
  // TDispatchWrapper::CallMethod hands a script routine the raw arguments without checking count
  // or types, so only a method that takes the array may be registered as one.
  if (memberType != TMemberType::mtRttiMember && !method->TakesArgumentArray)
    throw Exception("The method " + cls.Name() + "." + methodName +
                    " cannot be a script routine: it does not take the script's argument array");
  TMemberData member = TMemberData::ForMethod(*method, name, memberType);
  // When the script name is also that of a declared method with parameters, code completion uses
  // that method. A routine AddProc registered as Add thus shows the parameters of Add.
  if (scriptName != methodName)
    if (const TMethodMeta* namesake = cls.FindMethod(scriptName); namesake && !namesake->Parameters.empty())
      member.CodeCompletion = namesake;
  // The first registration of a script name wins.
  if (TDispatchWrapperData::AddRegisteredMethod(cls, std::move(member)))
    if (const IClassInfoCachePtr cache = ClassInfoCache())
      cache->RemoveClassInfo(cls);
}

void TDispatchWrapperRegistry::RegisterMethod(const TClassMeta& cls, const std::string& methodName,
                                              const std::string& scriptName)
{
  RegisterAMethod(TMemberType::mtRttiMember, cls, scriptName, methodName);
}

void TDispatchWrapperRegistry::RegisterScriptProc(const TClassMeta& cls, const std::string& methodName,
                                                  const std::string& scriptName)
{
  RegisterAMethod(TMemberType::mtScriptProc, cls, scriptName, methodName);
}

void TDispatchWrapperRegistry::RegisterScriptFunction(const TClassMeta& cls, const std::string& methodName,
                                                      const std::string& scriptName)
{
  RegisterAMethod(TMemberType::mtScriptFunc, cls, scriptName, methodName);
}

void TDispatchWrapperRegistry::RegisterClass(const TClassMeta& cls, const TMemberListFilter& filter)
{
  // Runs before the early return, so a repeated registration still passes on its filter while the
  // first class wrapper stays.
  TDispatchWrapperData::RegisterClassInCache(cls, filter);
  if (TDispatchWrapperData::HasClassWrapper(cls))
    return;
  auto members = std::make_shared<TMemberList>();
  // Goes from the class up to its root, so a descendant's methods are added before those of its
  // ancestors.
  for (const TClassMeta* level = &cls; level; level = level->Parent())
    for (const TMethodMeta& method : level->OwnMethods())
      if (method.IsClassLevel())
        members->Add(TMemberData::ForMethod(method, method.Alias.empty() ? method.Name : method.Alias));
  // Sealing follows the last Add and comes before the list is shared.
  members->Seal(true);
  TDispatchWrapperData::AddClassWrapper(cls, std::move(members));
}

void TDispatchWrapperRegistry::RegisterConstant(const std::string& name, const Variant& value)
{
  TDispatchWrapperData::SetConstant(name, value);
}

void TDispatchWrapperRegistry::RegisterGlobalObject(const std::string& name, const IDispatchPtr& object)
{
  TDispatchWrapperData::AddGlobalObject(name, object);
}

void TDispatchWrapperRegistry::RegisterGlobalWrapper(const TClassMeta& cls)
{
  // A class that was already a global wrapper is not put in the cache again.
  if (TDispatchWrapperData::AddGlobalWrapper(cls))
    TDispatchWrapperData::RegisterClassInCache(
      cls, TMemberListFilter{{TMemberVisibility::mvPublic, TMemberVisibility::mvPublished}, {}});
}

void TDispatchWrapperRegistry::RegisterIndexedPropertyAccessor(const TClassMeta& cls, const std::string& name,
                                                               TIndexedPropertyAccessorPtr accessor)
{
  TDispatchWrapperData::AddIndexedProperty(cls, name, std::move(accessor));
}

void TDispatchWrapperRegistry::RegisterWrapper(const std::type_info& wrapped, TWrapperFactory factory)
{
  // A type_info cannot be copied, so the type_index made from it serves as the key.
  TDispatchWrapperData::AddWrapperClass(std::type_index(wrapped), std::move(factory));
}

} // namespace Kavlo
