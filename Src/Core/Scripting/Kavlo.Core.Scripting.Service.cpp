/*
 * Carries the scripting service's calls to the static registry of dispatch wrappers. Wrapping
 * calls put the registry's object into a Variant, and ObjectFromVar asks the registry for the
 * object behind one. Most registrations pass straight through; the enumeration and set calls first
 * turn a list of names into single constants, and RegisterWrapper adapts the factory's parameter
 * type. What is registered lives in the registry, so it does not depend on which service instance
 * was used.
 */
#include "Core/Scripting/Kavlo.Core.Scripting.Service.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassMeta.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Registry.h"
#include "Platform/Kavlo.Platform.Variant.h"

namespace Kavlo {

using Platform::Variant;

void TCoreScriptingService::RegisterTypes()
{
  TCoreIoCRegister::RegisterType<ICoreScriptingService, TCoreScriptingService>(true);
}

Variant TCoreScriptingService::GetDispatchWrapper(const IInterfacePtr& object)
{
  return Variant(TDispatchWrapperRegistry::GetDispatchWrapper(object));
}

Variant TCoreScriptingService::GetDispatchWrapper2(const IInterfacePtr& object)
{
  return Variant(TDispatchWrapperRegistry::GetDispatchWrapper2(object, false));
}

Variant TCoreScriptingService::GetDispatchWrapper3(const IInterfacePtr& object)
{
  return Variant(TDispatchWrapperRegistry::GetDispatchWrapper3(object, false));
}

IInterfacePtr TCoreScriptingService::ObjectFromVar(const Variant& value)
{
  return TDispatchWrapperRegistry::ObjectFromVar(value);
}

void TCoreScriptingService::RegisterConstant(const std::string& name, const Variant& value)
{
  TDispatchWrapperRegistry::RegisterConstant(name, value);
}

void TCoreScriptingService::RegisterEnumConstants(const TEnumMeta& enumeration)
{
  // The value is the position in ValueNames, counted from 0, so the third name becomes the
  // constant 2.
  for (std::size_t ordinal = 0; ordinal < enumeration.ValueNames.size(); ++ordinal)
    RegisterConstant(enumeration.ValueNames[ordinal], Variant(static_cast<std::int32_t>(ordinal)));
}

void TCoreScriptingService::RegisterSetConstants(const TEnumMeta& elements)
{
  // Each element gets one bit, so scripts can combine elements: ordinal 0 gives 1 and ordinal 3
  // gives 8. The shift is unsigned so that ordinal 31 is well defined; as a signed 32-bit value it
  // reads -2147483648. The remainder keeps the shift count below 32, which means ordinal 32 gives
  // 1 again.
  for (std::size_t ordinal = 0; ordinal < elements.ValueNames.size(); ++ordinal)
    RegisterConstant(elements.ValueNames[ordinal], Variant(static_cast<std::int32_t>(1u << (ordinal % 32))));
}

void TCoreScriptingService::RegisterMethod(const TClassMeta& cls, const std::string& methodName,
                                           const std::string& scriptName)
{
  TDispatchWrapperRegistry::RegisterMethod(cls, methodName, scriptName);
}

void TCoreScriptingService::RegisterScriptProc(const TClassMeta& cls, const std::string& methodName,
                                               const std::string& scriptName)
{
  TDispatchWrapperRegistry::RegisterScriptProc(cls, methodName, scriptName);
}

void TCoreScriptingService::RegisterScriptFunction(const TClassMeta& cls, const std::string& methodName,
                                                   const std::string& scriptName)
{
  TDispatchWrapperRegistry::RegisterScriptFunction(cls, methodName, scriptName);
}

void TCoreScriptingService::RegisterGlobalWrapper(const TClassMeta& cls)
{
  TDispatchWrapperRegistry::RegisterGlobalWrapper(cls);
}

void TCoreScriptingService::RegisterGlobalObject(const std::string& name,
                                                 const std::shared_ptr<Platform::IDispatch>& object)
{
  TDispatchWrapperRegistry::RegisterGlobalObject(name, object);
}

void TCoreScriptingService::RegisterWrapper(const TClassMeta& cls, TWrapperClassFactory factory)
{
  // The bridge hands a wrapper factory the object as the IInterface it wrapped.
  TDispatchWrapperRegistry::RegisterWrapper(cls.Type(),
                                            [factory = std::move(factory)](const std::shared_ptr<void>& object) {
                                              // A cast from void is only valid back to the type
                                              // the pointer had when it was erased. With several
                                              // or virtual bases the IInterface part can lie at
                                              // another address than the object itself, so the
                                              // registry has to be given IInterface pointers.
                                              return factory(std::static_pointer_cast<IInterface>(object));
                                            });
}

void TCoreScriptingService::RegisterIndexedPropertyAccessor(const TClassMeta& cls, const std::string& name,
                                                            TIndexedPropertyAccessorPtr accessor)
{
  TDispatchWrapperRegistry::RegisterIndexedPropertyAccessor(cls, name, std::move(accessor));
}

void TCoreScriptingService::RegisterClass(const TClassMeta& cls)
{
  TDispatchWrapperRegistry::RegisterClass(cls);
}

} // namespace Kavlo
