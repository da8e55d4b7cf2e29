#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Kavlo::Platform {
class IDispatch;
class Variant;
} // namespace Kavlo::Platform

namespace Kavlo {

class TClassMeta;
struct TEnumMeta;

// Serves one indexed property scripts reach on the objects of a class
// ("Items(i)", read and written); instance is the object the script object
// stands for. Accessors keep no state: one serves every object of the class.
// An Exception they raise (a bad index) reaches the script as its error.
class TIndexedPropertyAccessor
{
public:
  virtual ~TIndexedPropertyAccessor() = default;

  virtual void SetValue(IInterface& instance, const Platform::Variant& index, const Platform::Variant& value) const = 0;
  virtual Platform::Variant GetValue(IInterface& instance, const Platform::Variant& index) const = 0;
  // The default member: a script reaches it without naming it.
  virtual bool IsDefault() const { return false; }
  virtual bool CanGet() const { return true; }
  virtual bool CanSet() const { return true; }
};

using TIndexedPropertyAccessorPtr = std::shared_ptr<const TIndexedPropertyAccessor>;

// Makes the script object of an object whose class has a wrapper class:
// object is the engine's or package's own object, never nullptr.
using TWrapperClassFactory = std::function<std::shared_ptr<Platform::IDispatch>(const IInterfacePtr& object)>;

// A script object that stands for an engine object: the bridge's wrapper
// of a class's declared metadata, or a wrapper class's own object. A script
// passing it to the engine passes the object.
class IDispatchWrapper : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{CA279CED-4DB1-427F-AF8A-FE08BCEBB511}");

  // The wrapped object: for a wrapper class the wrapper itself, for a class
  // wrapper nullptr.
  virtual IInterfacePtr GetObject() = 0;
};

// The process-wide front of the script object bridge: wraps the engine's
// objects for scripts and registers what every script sees. Declared here
// so that any module can reach it through the service container without
// depending on the bridge; the scripting layer implements it.
//
// Wrappers hold the objects they wrap: an object lives as long as a script
// holds its wrapper.
class KAVLO_API ICoreScriptingService : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{2516674B-8205-41BC-8C7D-A557EE3A43FF}");

  // A dispatch variant for the object: the object itself when it is a
  // dispatch object, else its wrapper; Nothing for nullptr.
  virtual Platform::Variant GetDispatchWrapper(const IInterfacePtr& object) = 0;
  // Always a wrapper, also of a dispatch object.
  virtual Platform::Variant GetDispatchWrapper2(const IInterfacePtr& object) = 0;
  // Always a wrapper over the declared members that also shows the public
  // methods of the object's class, even for a class with a wrapper class:
  // what the wrapper class's own script object builds on.
  virtual Platform::Variant GetDispatchWrapper3(const IInterfacePtr& object) = 0;
  // The object behind a wrapper the bridge made; nullptr for anything else.
  virtual IInterfacePtr ObjectFromVar(const Platform::Variant& value) = 0;
  // A constant every script sees; a later registration of the name wins.
  virtual void RegisterConstant(const std::string& name, const Platform::Variant& value) = 0;
  // One constant per value of the enumeration: its ordinal.
  virtual void RegisterEnumConstants(const TEnumMeta& enumeration) = 0;
  // One constant per value of a set's element enumeration: its bit (1, 2, 4...).
  virtual void RegisterSetConstants(const TEnumMeta& elements) = 0;
  // Shows a method the class declares to scripts under scriptName (its own
  // name when empty); the first registration of a script name wins. Raises
  // when the class has no method of that name.
  virtual void RegisterMethod(const TClassMeta& cls, const std::string& methodName, const std::string& scriptName) = 0;
  // The same for a script routine, which receives the script's whole
  // argument array (and gives no result, or a result as a function).
  virtual void RegisterScriptProc(const TClassMeta& cls, const std::string& methodName,
                                  const std::string& scriptName) = 0;
  virtual void RegisterScriptFunction(const TClassMeta& cls, const std::string& methodName,
                                      const std::string& scriptName) = 0;
  // A class whose public methods become global functions of every script.
  virtual void RegisterGlobalWrapper(const TClassMeta& cls) = 0;
  // An object every script sees under the name; the first registration wins.
  virtual void RegisterGlobalObject(const std::string& name, const std::shared_ptr<Platform::IDispatch>& object) = 0;
  // Objects of the class, or of a class derived from it that has no wrapper
  // class of its own, reach scripts as the script object factory makes in
  // place of the wrapper over their declared members. The first
  // registration for a class wins.
  virtual void RegisterWrapper(const TClassMeta& cls, TWrapperClassFactory factory) = 0;
  // An indexed property scripts reach, beside the declared members, on the
  // objects of exactly this class that the engine wraps (not on the script
  // objects a wrapper class makes); the first registration of a name wins.
  virtual void RegisterIndexedPropertyAccessor(const TClassMeta& cls, const std::string& name,
                                               TIndexedPropertyAccessorPtr accessor) = 0;
  // Lets scripts call the class's constructors and class methods through
  // its name ("TMyList.Create"). Scripts see the classes registered before
  // the first script opened, so register at start-up.
  virtual void RegisterClass(const TClassMeta& cls) = 0;
};

using ICoreScriptingServicePtr = std::shared_ptr<ICoreScriptingService>;

// The process-wide service from the service container; nullptr while none
// is registered.
KAVLO_API ICoreScriptingServicePtr CoreScriptingService();

// The object as scripts see it: Nothing for nullptr, a dispatch object as
// itself, anything else through the scripting service's wrapper (or as the
// object itself while no service is registered).
KAVLO_API Platform::Variant ScriptObjectOf(const IInterfacePtr& object);

// How a method shown to scripts takes the script's arguments: converted to
// its parameters, or as the whole argument array (a routine that gives no
// result, or one that does).
enum class TScriptMethodCall { smcMethod, smcProc, smcFunction };

// One declared method a class shows scripts: its name in the class, the name
// scripts call it by (its own when empty) and how it is called.
struct TScriptMethodEntry
{
  std::string_view Method;
  std::string_view ScriptName = {};
  TScriptMethodCall Call = TScriptMethodCall::smcMethod;
};

// The declared methods of one class that scripts see beyond its published
// ones, registered with the scripting service at start-up. Every table
// registers itself on construction, so a test can check that each method it
// names exists: define each table once, at namespace scope (see
// TInstanceList).
class KAVLO_API TScriptMethodTable
{
public:
  using TClassOf = const TClassMeta& (*)();

  TScriptMethodTable(TClassOf cls, std::span<const TScriptMethodEntry> methods);
  TScriptMethodTable(const TScriptMethodTable&) = delete;
  TScriptMethodTable& operator=(const TScriptMethodTable&) = delete;

  const TClassMeta& Class() const { return FClassOf(); }
  std::span<const TScriptMethodEntry> Methods() const { return FMethods; }
  // Shows every method to scripts through the service, which raises for a
  // method the class does not declare.
  void RegisterWith(ICoreScriptingService& service) const;
  // Registers with the process-wide service; raises when none is registered.
  void Register() const;

  // Every table constructed so far, in the order they were made.
  static std::vector<const TScriptMethodTable*> All();

private:
  TClassOf FClassOf;
  std::span<const TScriptMethodEntry> FMethods;
};

// The object a script passed: the object behind a script object the bridge
// made, any other object as itself; nullptr for values that hold no object.
KAVLO_API IInterfacePtr ObjectOfScriptValue(const Platform::Variant& value);

} // namespace Kavlo
