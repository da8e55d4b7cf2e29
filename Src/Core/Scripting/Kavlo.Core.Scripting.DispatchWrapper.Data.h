#pragma once

#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Members.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

namespace Kavlo::Platform {
class IDispatch;
class Variant;
} // namespace Kavlo::Platform

namespace Kavlo {

// Makes the script object of an instance of the type a wrapper class is
// registered for. The instance points at what the bridge holds: the
// IInterface of a declared object, the list itself for a string list.
using TWrapperFactory = std::function<std::shared_ptr<Platform::IDispatch>(const std::shared_ptr<void>& instance)>;

// The process-wide tables of the script object bridge: the member cache
// (which members of a class scripts see, decided once per class from its
// declared metadata) and what the bridge publishes to every script
// (registered methods, wrapper classes, indexed properties, constants,
// global wrapper classes, class wrappers, global objects).
//
// Locks: one mutex guards every table; it is held only while a table is
// read or written (and a class's members collected from its metadata), never
// while anything outside the tables is called. Member lists are handed out
// sealed, so wrappers on any thread use them without a lock, also after
// Cleanup.
class TDispatchWrapperData
{
public:
  // Collects the class's members once: the first registration of a class
  // fixes them, whatever filter later callers pass.
  static void RegisterClassInCache(const TClassMeta& cls, const TMemberListFilter& filter = {});
  // The class's members completed with its registered methods (declared
  // members win over registered ones of the same name) and its indexed
  // properties, sealed for an instance wrapper.
  static TMemberListPtr GetMemberListForClass(const TClassMeta& cls, const TMemberListFilter& filter = {});
  // The property members of the class (published ones unless the class was
  // cached earlier with other rules).
  static std::vector<TMemberData> GetPropertiesForClass(const TClassMeta& cls);
  // The registered methods of the class and its ancestors, nearest first.
  static std::vector<TMemberData> GetRegisteredMethodsForClass(const TClassMeta& cls);

  // Registrations; each but SetConstant keeps the first registration of a
  // name (or class) and answers whether this one was added.
  static bool AddRegisteredMethod(const TClassMeta& cls, TMemberData member);
  static bool AddIndexedProperty(const TClassMeta& cls, const std::string& name, TIndexedPropertyAccessorPtr accessor);
  static bool AddWrapperClass(std::type_index type, TWrapperFactory factory);
  static void SetConstant(const std::string& name, const Platform::Variant& value);
  static bool AddGlobalWrapper(const TClassMeta& cls);
  static bool AddClassWrapper(const TClassMeta& cls, TMemberListPtr members);
  static bool AddGlobalObject(const std::string& name, const std::shared_ptr<Platform::IDispatch>& object);

  // Look-ups.
  static bool HasClassWrapper(const TClassMeta& cls);
  // The factory of the wrapper class registered for the class or its
  // nearest ancestor; empty when none.
  static TWrapperFactory GetWrapperClass(const TClassMeta& cls);
  // The factory registered for exactly that type; empty when none.
  static TWrapperFactory GetWrapperFor(std::type_index type);
  static TMemberListPtr GetClassWrapperMembers(const TClassMeta& cls);

  // What engines publish to every script, in registration order (constants
  // by name).
  static std::vector<std::pair<std::string, Platform::Variant>> Constants();
  // Changes whenever the constants change.
  static std::uint64_t ConstantsGeneration();
  static std::vector<const TClassMeta*> GlobalWrappers();
  static std::vector<const TClassMeta*> ClassWrappers();
  static std::vector<std::pair<std::string, std::shared_ptr<Platform::IDispatch>>> GlobalObjects();

  // Empties every table.
  static void Cleanup();
};

} // namespace Kavlo
