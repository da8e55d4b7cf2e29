#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"
#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.Set.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <variant>
#include <vector>

namespace Kavlo::Platform {
class TStringList;
class Variant;
} // namespace Kavlo::Platform

// The member-metadata registry: what the host runtime's published type
// information told about a class. Every persistent or script-visible class
// declares its properties and attributes once, next to the class, through
// TClassBuilder (Kavlo.Core.Classes.ClassBuilder.h); serialization, property
// access by name, property logging and the script bridge all read it here.
namespace Kavlo {

enum class TMemberVisibility { mvPrivate, mvProtected, mvPublic, mvPublished };
using TMemberVisibilities = Platform::TSet<TMemberVisibility>;

enum class TPropertyKind {
  pkInteger, // 32-bit
  pkInt64,
  pkBoolean,
  pkEnumeration, // ordinal of an enumeration with named values
  pkSet,         // bit flags over an enumeration
  pkFloat,
  pkDateTime, // days since 1899-12-30 as a float
  pkString,
  pkStringList, // a string list object the property owns
  pkObject,     // an object reference
  pkVariant,
};

// The names of an enumeration's values in ordinal order.
struct KAVLO_API TEnumMeta
{
  std::string Name;
  std::vector<std::string> ValueNames;

  // Ordinal of a value name compared without regard to case, or -1.
  int IndexOf(std::string_view valueName) const;
};

// The metadata of enumeration E; specialised next to each enumeration that a
// property uses.
template <class E>
KAVLO_API const TEnumMeta& EnumMetaOf();

// Typed access to a property of an object, by value category. Ordinal kinds
// (integers, Booleans, enumerations, sets) travel as int64, float kinds as
// double.
template <class V>
struct TPropertyAccessor
{
  std::function<V(IInterface&)> Get;
  std::function<void(IInterface&, const V&)> Set; // empty for read-only properties
};

struct KAVLO_API TStringListAccessor
{
  std::function<Platform::TStringList&(IInterface&)> Get;
  // Empty for a list changed in place; else what takes a whole new content.
  std::function<void(IInterface&, const Platform::TStringList&)> Set;
};

using TOrdinalAccessor = TPropertyAccessor<std::int64_t>;
using TFloatAccessor = TPropertyAccessor<double>;
using TStringAccessor = TPropertyAccessor<std::string>;
using TObjectAccessor = TPropertyAccessor<IInterfacePtr>;
using TVariantAccessor = TPropertyAccessor<Platform::Variant>;
using TAnyAccessor = std::variant<TOrdinalAccessor, TFloatAccessor, TStringAccessor, TStringListAccessor,
                                  TObjectAccessor, TVariantAccessor>;

// Reads a property of the instance straight into a script's variant.
using TScriptValueRead = std::function<void(IInterface& instance, Platform::Variant& result)>;

struct KAVLO_API TPropertyMeta
{
  std::string Name;
  TPropertyKind Kind = TPropertyKind::pkString;
  std::string TypeName;                // "Integer", "string", "Boolean", "TStrings", enum or class name
  const TEnumMeta* EnumType = nullptr; // enumerations and sets
  TAnyAccessor Accessor;
  // For the plain kinds: the value as scripts see it, straight into their
  // variant (scripts read properties far more often than anything else).
  TScriptValueRead ReadScriptValue;
  TMemberVisibility Visibility = TMemberVisibility::mvPublished;

  // Persistence.
  std::optional<std::int64_t> Default; // ordinal default: equal values are not stored
  // The values an integer property holds (its type's range): a text or a
  // script's number outside them is refused, never wrapped into them.
  std::int64_t MinValue = std::numeric_limits<std::int64_t>::min();
  std::int64_t MaxValue = std::numeric_limits<std::int64_t>::max();
  std::function<bool(IInterface&)> Stored;           // empty: always stored
  std::optional<std::string> EncryptionKey;          // encrypted; "" means the algorithm's built-in key
  std::function<std::string()> EncryptionKeySetting; // when set, the key: a setting read at each use
  bool SerializeIfForced = false;
  bool NoSerialize = false;

  // Script exposure.
  std::string Alias;                      // the name scripts use instead of Name
  std::optional<std::string> ExposeAlias; // shown to scripts whatever the class rules say

  // The property has no setter, and whether the instance stores it.
  bool IsReadOnly() const;
  bool IsStored(IInterface& instance) const { return !Stored || Stored(instance); }
  // "a whole number from <MinValue> to <MaxValue>", as messages about a
  // refused value name the range.
  std::string WholeNumberRangeText() const;
};

enum class TMethodKind { mkProcedure, mkFunction, mkConstructor, mkClassProcedure, mkClassFunction };

// A method parameter that has an OLE variant form; parameters without one
// are left out of the method's list.
struct KAVLO_API TParameterMeta
{
  std::string Name;
  std::uint16_t VarType = 0; // the OLE variant type code
  TPropertyKind Kind = TPropertyKind::pkVariant;
  const std::type_info* ObjectType = nullptr; // the pointed-to type of an object parameter
  bool ByReference = false;                   // the method may change the argument
};

// Calls a method with its arguments first to last, each already of a type
// compatible with its parameter; a procedure gives an empty variant. The
// instance is null for constructors and class methods. Arguments of
// by-reference parameters hold the method's values afterwards.
using TMethodInvoke = std::function<Platform::Variant(IInterface* instance, std::span<Platform::Variant> arguments)>;

// A further method of the same class that describers of the class list
// under another name.
struct KAVLO_API TOverloadAlias
{
  std::string OverloadName;
  std::string Alias;
};

struct KAVLO_API TMethodMeta
{
  std::string Name;
  TMethodKind Kind = TMethodKind::mkProcedure;
  TMemberVisibility Visibility = TMemberVisibility::mvPublic;
  std::vector<TParameterMeta> Parameters;
  // A script routine: its one parameter is the whole argument array of the
  // script's call, which it may change.
  bool TakesArgumentArray = false;
  std::uint16_t ResultVarType = 0;
  TPropertyKind ResultKind = TPropertyKind::pkVariant;
  const std::type_info* ResultObjectType = nullptr;
  TMethodInvoke Invoke;

  // Script exposure.
  std::string Alias;
  bool Hidden = false;
  std::optional<TOverloadAlias> DotNetOverload;

  // A constructor or class method: called without an instance.
  bool IsClassLevel() const { return Kind >= TMethodKind::mkConstructor; }
};

// The handlers of the events a host's components raise (clicks, keys,
// state changes, the mouse), each called with the object that raised it
// first. A handler may change the arguments it takes by reference; the
// component then acts on the changed values.
enum class TMouseButton : std::int32_t { mbLeft, mbRight, mbMiddle };
enum class TShiftStateValue { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble, ssTouch, ssPen };
using TShiftState = Platform::TSet<TShiftStateValue>;
enum class TMouseActivate : std::uint8_t { maDefault, maActivate, maActivateAndEat, maNoActivate, maNoActivateAndEat };

using TNotifyEvent = std::function<void(const IInterfacePtr& sender)>;
// key: the character typed.
using TKeyPressEvent = std::function<void(const IInterfacePtr& sender, char32_t& key)>;
// key: the key's code.
using TKeyEvent = std::function<void(const IInterfacePtr& sender, std::uint16_t& key, TShiftState shift)>;
// newState: the ordinal of the item's new state.
using TStateChangeEvent = std::function<void(const IInterfacePtr& sender, std::int32_t index, std::int32_t newState)>;
using TStateChangingEvent =
  std::function<void(const IInterfacePtr& sender, std::int32_t index, std::int32_t newState, bool& allowChange)>;
using TMouseEvent = std::function<void(const IInterfacePtr& sender, TMouseButton button, TShiftState shift,
                                       std::int32_t x, std::int32_t y)>;
using TMouseMoveEvent =
  std::function<void(const IInterfacePtr& sender, TShiftState shift, std::int32_t x, std::int32_t y)>;
using TMouseActivateEvent =
  std::function<void(const IInterfacePtr& sender, TMouseButton button, TShiftState shift, std::int32_t x,
                     std::int32_t y, std::int32_t hitTest, TMouseActivate& mouseActivate)>;

// A handler of any of those kinds.
using TEventHandler = std::variant<TNotifyEvent, TKeyPressEvent, TKeyEvent, TStateChangeEvent, TStateChangingEvent,
                                   TMouseEvent, TMouseMoveEvent, TMouseActivateEvent>;
// The type names of the kinds, in TEventHandler's order.
inline constexpr const char* EventHandlerTypeNames[] = {"TNotifyEvent",      "TKeyPressEvent",      "TKeyEvent",
                                                        "TStateChangeEvent", "TStateChangingEvent", "TMouseEvent",
                                                        "TMouseMoveEvent",   "TMouseActivateEvent"};

// The position of handler type E in TEventHandler.
template <class E, std::size_t Index = 0>
constexpr std::size_t EventHandlerIndex()
{
  if constexpr (std::is_same_v<E, std::variant_alternative_t<Index, TEventHandler>>)
    return Index;
  else
    return EventHandlerIndex<E, Index + 1>();
}

// An event a class offers: a slot holding one handler, which whoever sets
// a new handler may read first to call it too. Get gives, and Set takes,
// the alternative of the event's handler kind (an empty one when none is
// set).
struct KAVLO_API TEventMeta
{
  std::string Name;
  std::function<TEventHandler(IInterface&)> Get;
  std::function<void(IInterface&, TEventHandler)> Set;
  // The event's type by name, which picks how a script is bound to it.
  std::string Type = "TNotifyEvent";
  // The position of its handler kind in TEventHandler.
  std::size_t HandlerIndex = 0;
};

// Which members of a class level scripts see.
struct KAVLO_API TExposeRule
{
  bool IncludeInherited = true;
  bool ExposePublic = false;
  bool ExposePublished = false;
  std::string Excluded; // member names excluded, separated by commas

  // Whether the name is one of the excluded names, compared exactly.
  bool IsExcluded(std::string_view name) const;
};

struct KAVLO_API TClassAttributes
{
  std::string SerializeAs;
  std::vector<std::string> SerializeAsAliases;
  std::string SerializeClassAlias;
  std::optional<TExposeRule> ExposeMethods;
  std::optional<TExposeRule> ExposeProperties;
};

class KAVLO_API TClassMeta
{
public:
  using TFactory = std::function<IInterfacePtr()>;

  // The class's declared facts; none of the accessors raises.
  const std::string& Name() const { return FName; }
  const TClassMeta* Parent() const { return FParent; }
  const std::type_info& Type() const { return *FType; }
  const TClassAttributes& Attributes() const { return FAttributes; }
  // The properties and methods this class itself declares, in declaration order.
  const std::vector<TPropertyMeta>& OwnProperties() const { return FProperties; }
  const std::vector<TMethodMeta>& OwnMethods() const { return FMethods; }
  const std::vector<TEventMeta>& OwnEvents() const { return FEvents; }

  // This class or one of its ancestors is ancestor; and whether Create works.
  bool InheritsFrom(const TClassMeta& ancestor) const;
  bool CanCreate() const { return static_cast<bool>(FFactory); }
  // A new instance through the parameterless constructor; raises Exception
  // for an abstract class.
  IInterfacePtr Create() const;

  // A property of this class or an ancestor, the most derived first; names
  // compare without regard to case.
  const TPropertyMeta* FindProperty(std::string_view name) const;
  // Every property, own first then each ancestor's, a redeclared name once.
  std::vector<const TPropertyMeta*> AllProperties() const;
  // The first method of that exact name, this class's own first, then each
  // ancestor's; nullptr when none.
  const TMethodMeta* FindMethod(std::string_view name) const;
  // An event of this class or an ancestor, names compared without regard
  // to case; nullptr when none.
  const TEventMeta* FindEvent(std::string_view name) const;

private:
  template <class T>
  friend class TClassBuilder;

  std::string FName;
  const TClassMeta* FParent = nullptr;
  const std::type_info* FType = nullptr;
  TFactory FFactory;
  TClassAttributes FAttributes;
  std::vector<TPropertyMeta> FProperties;
  std::vector<TMethodMeta> FMethods;
  std::vector<TEventMeta> FEvents;
};

// Process-wide index of every declared class, by C++ type and by class name.
class KAVLO_API TClassMetaRegistry
{
public:
  // Takes ownership; raises Exception when the type or the class name is
  // declared twice.
  static const TClassMeta& Add(std::unique_ptr<TClassMeta> meta);
  // nullptr for a type or name never declared. Never raise.
  static const TClassMeta* Find(const std::type_info& type);
  static const TClassMeta* FindByName(std::string_view className);
};

// The metadata of an object's own class; nullptr when its class was never declared.
KAVLO_API const TClassMeta* ClassMetaOf(const IInterface& object);

} // namespace Kavlo
