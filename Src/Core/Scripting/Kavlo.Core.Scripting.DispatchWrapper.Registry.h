#pragma once

#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Data.h"

#include <memory>
#include <string>
#include <typeinfo>

namespace Kavlo::Platform {
class IDispatch;
class TStringList;
class Variant;
} // namespace Kavlo::Platform

namespace Kavlo {

// The front of the script object bridge: decides which script object an
// object gets, wraps classes, finds the object behind a script object, and
// records what the engines publish to every script. Everything it records
// lives in TDispatchWrapperData.
class TDispatchWrapperRegistry
{
public:
  using IDispatchPtr = std::shared_ptr<Platform::IDispatch>;

  // The object itself when it is a dispatch object, else a wrapper;
  // nullptr for nullptr.
  static IDispatchPtr GetDispatchWrapper(const IInterfacePtr& object);
  // With instanceCheck off, always a wrapper: the wrapper class registered
  // for the object's class, or a plain wrapper over the class's members
  // under the default rules.
  static IDispatchPtr GetDispatchWrapper2(const IInterfacePtr& object, bool instanceCheck);
  // A plain wrapper over the class's members that also shows the public
  // methods, never the wrapper class's object: what a wrapper class builds
  // on to show the declared members beside its own.
  static IDispatchPtr GetDispatchWrapper3(const IInterfacePtr& object, bool instanceCheck);
  // The script object of a string list, which it keeps alive.
  static IDispatchPtr GetStringListWrapper(const std::shared_ptr<Platform::TStringList>& strings);
  // A class wrapper of a class registered with RegisterClass; nullptr for
  // any other class.
  static IDispatchPtr GetClassDispatchWrapper(const TClassMeta& cls);
  // The object behind a script object the bridge made (for a wrapper
  // class's instance that instance); nullptr for Null, numbers and other
  // objects.
  static IInterfacePtr ObjectFromVar(const Platform::Variant& value);

  // Shows a declared method of the class (or an ancestor) to scripts under
  // scriptName (methodName when empty). The first registration of a script
  // name wins. Raises when the class has no such method, or when a script
  // routine's method does not take the argument array.
  static void RegisterAMethod(TMemberType memberType, const TClassMeta& cls, const std::string& scriptName,
                              const std::string& methodName);
  static void RegisterMethod(const TClassMeta& cls, const std::string& methodName, const std::string& scriptName);
  static void RegisterScriptProc(const TClassMeta& cls, const std::string& methodName, const std::string& scriptName);
  static void RegisterScriptFunction(const TClassMeta& cls, const std::string& methodName,
                                     const std::string& scriptName);
  // Lets scripts call the class's constructors and class methods (those of
  // the wrapper class registered for it when there is one).
  static void RegisterClass(const TClassMeta& cls, const TMemberListFilter& filter = {});
  // The last registration of a constant wins; of the others the first.
  static void RegisterConstant(const std::string& name, const Platform::Variant& value);
  static void RegisterGlobalObject(const std::string& name, const IDispatchPtr& object);
  // The class's public and published methods become global functions.
  static void RegisterGlobalWrapper(const TClassMeta& cls);
  static void RegisterIndexedPropertyAccessor(const TClassMeta& cls, const std::string& name,
                                              TIndexedPropertyAccessorPtr accessor);
  // Objects of type wrapped (or of a class derived from a declared class
  // wrapped) get the script object factory makes.
  static void RegisterWrapper(const std::type_info& wrapped, TWrapperFactory factory);
};

} // namespace Kavlo
