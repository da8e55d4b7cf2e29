/*
 * Converts values on their way between scripts and declared members, and keeps no state. For a
 * call, arguments pass CheckWholeNumberArgument, then ArgumentFits, then ArgumentFor, and the
 * result returns through ScriptValueOf. ReadProperty and WriteProperty visit the property's
 * accessor and convert by its type and kind. Objects are unwrapped on the way in to object
 * properties and dispatch parameters, and wrapped on the way out.
 */
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Values.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassMeta.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Classes.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Registry.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.h"
#include "Platform/Kavlo.Platform.Dispatch.h"
#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace Kavlo {

using namespace Platform;

namespace {

// The group of variant types that may stand in for each other; 0 for a
// type that fits only itself.
int FitGroupOf(TVarType type)
{
  // A varByte argument and a varInteger parameter are both in group 2 and fit, while a varDouble
  // argument is in group 4 and does not fit that parameter. Groups ignore width, so whether the
  // number itself fits is left to CheckWholeNumberArgument.
  switch (type) {
  case varOleStr:
  case varString:
  case varUString:
    return 1;
  case varSmallint:
  case varInteger:
  case varBoolean:
  case varShortInt:
  case varInt64:
  case varByte: // the script constants of the global functions are bytes and words
  case varWord:
  case varLongWord:
  case varUInt64:
    return 2;
  // Empty stands with the objects, so a script may pass an unassigned value where an object is
  // expected.
  case varEmpty:
  case varDispatch:
  case varUnknown:
    return 3;
  case varSingle:
  case varDouble:
  case varDate:
    return 4;
  // Null ends up here, so it fits only a Null or Variant parameter.
  default:
    return 0;
  }
}

bool HoldsObject(const Variant& value)
{
  // Only the type counts, so a null object reference is an object here too, and callers must cope
  // with a null AsInterface.
  return value.VarType() == varDispatch || value.VarType() == varUnknown;
}

// The lines a script assigns to a string list: those of a string-list
// script object, else the value's text split into lines.
TStringList StringListOf(const Variant& value)
{
  // Only the bridge's own string list object is recognised; any other object falls through to its
  // text.
  if (HoldsObject(value))
    if (const auto strings = std::dynamic_pointer_cast<TStrings_Wrapper>(value.AsInterface()))
      return strings->Strings();
  TStringList lines;
  lines.SetText(value.AsString());
  return lines;
}

// Merges several lambdas into one callable whose overloads std::visit picks by the accessor type
// held. An accessor type without a matching lambda fails to compile, so a new one must be handled
// in both ReadProperty and WriteProperty.
template <class... F>
struct TOverloaded : F...
{
  using F::operator()...;
};
// Clang 14 does not deduce an aggregate's arguments by itself.
template <class... F>
TOverloaded(F...) -> TOverloaded<F...>;

// Reports a bad value in two ways: an enumeration clears fits, any other whole number raises. The
// fits flag is never set to true on the other paths, so the caller must start with true.
std::int64_t OrdinalFor(const TPropertyMeta& property, const std::string& scriptName, const Variant& value, bool& fits)
{
  switch (property.Kind) {
  case TPropertyKind::pkBoolean:
    return value.AsBoolean() ? 1 : 0;
  case TPropertyKind::pkEnumeration: {
    // With three value names the ordinals 0 to 2 fit, and -1 or 3 clear fits. A property without
    // EnumType takes any ordinal.
    const std::int32_t ordinal = value.AsInteger();
    fits =
      !property.EnumType || (ordinal >= 0 && static_cast<std::size_t>(ordinal) < property.EnumType->ValueNames.size());
    return ordinal;
  }
  default: {
    // A number outside the property's type (an unsigned one's negatives) is
    // refused, never wrapped into it; so is one beyond 64 bits.
    const auto refuse = [&](const std::string& given) {
      // Returns the exception instead of throwing it, so both throw statements below share one
      // wording.
      return Exception("The property \"" + scriptName + "\" takes " + property.WholeNumberRangeText() + ", not " +
                       given);
    };
    std::int64_t number = 0;
    try {
      number = value.AsInt64();
    } catch (const EVariantOverflowError&) {
      // There is no converted number to show here, so the message uses the value's own text.
      throw refuse(value.AsString());
    }
    // The bounds belong to the property: with 0 to 255, both -1 and 300 are refused, while 0 and
    // 255 pass.
    if (number < property.MinValue || number > property.MaxValue)
      throw refuse(std::to_string(number));
    return number;
  }
  }
}

// The whole numbers a parameter of the variant type holds; nullopt for a
// type that is no whole number of at most 32 bits.
std::optional<std::pair<std::int64_t, std::int64_t>> WholeNumberRangeOf(std::uint16_t varType)
{
  // varShortInt gives -128 to 127 and varSmallint -32768 to 32767. For a type that gives nullopt
  // the caller checks no range.
  switch (varType) {
  case varShortInt:
    return std::pair<std::int64_t, std::int64_t>{std::numeric_limits<std::int8_t>::min(),
                                                 std::numeric_limits<std::int8_t>::max()};
  case varSmallint:
    return std::pair<std::int64_t, std::int64_t>{std::numeric_limits<std::int16_t>::min(),
                                                 std::numeric_limits<std::int16_t>::max()};
  case varInteger:
    return std::pair<std::int64_t, std::int64_t>{std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()};
  default:
    return std::nullopt;
  }
}

} // namespace

// Judges only the range and leaves the type to ArgumentFits. CallMethod calls it first, so a
// number that is too large raises a message with the allowed range instead of a bare type
// mismatch.
void CheckWholeNumberArgument(const TParameterMeta& parameter, const std::string& scriptName, std::size_t position,
                              const Variant& argument)
{
  if (parameter.Kind != TPropertyKind::pkInteger)
    return;
  const auto range = WholeNumberRangeOf(parameter.VarType);
  if (!range)
    return;
  const auto [low, high] = *range;
  const TVarType type = argument.VarType();
  bool outside = false;
  // A script may hold a large whole number as a floating value. For a varInteger parameter
  // 3000000000.0 is outside and raises, while 3.5 is not whole and passes on to the type check,
  // which refuses it.
  if (type == varSingle || type == varDouble) {
    const double number = argument.AsDouble();
    // The bounds have at most 32 bits, so a double holds them exactly. Infinity equals its own
    // truncation and counts as outside; NaN equals nothing and is left to the type check.
    outside = std::trunc(number) == number && (number < static_cast<double>(low) || number > static_cast<double>(high));
  } else if (FitGroupOf(type) == 2 && type != varBoolean) {
    // Booleans are kept out of this branch, so True and False are never measured against the
    // range.
    try {
      const std::int64_t number = argument.AsInt64();
      outside = number < low || number > high;
    } catch (const EVariantOverflowError&) {
      // A number that does not even fit 64 signed bits, such as a very large varUInt64, is outside
      // every range used here.
      outside = true;
    }
  }
  if (outside)
    throw Exception("The method \"" + scriptName + "\" takes a whole number from " + std::to_string(low) + " to " +
                    std::to_string(high) + " as argument " + std::to_string(position) + ", not " + argument.AsString());
}

bool ArgumentFits(std::uint16_t actual, std::uint16_t parameter)
{
  // Equal types are settled before the groups, because a type in group 0 must still fit itself.
  if (actual == parameter || parameter == varVariant)
    return true;
  const int group = FitGroupOf(actual);
  // Without the test for 0, two unrelated types that belong to no group would seem to fit each
  // other.
  return group != 0 && group == FitGroupOf(parameter);
}

Variant ArgumentFor(const TParameterMeta& parameter, const Variant& argument)
{
  // Only a varDispatch parameter gets the wrapped object. A Variant parameter gets the script
  // object itself, and a foreign script object passes unchanged. A class wrapper has no instance,
  // so it arrives as a null object.
  if (parameter.VarType == varDispatch && HoldsObject(argument))
    if (const auto wrapper = std::dynamic_pointer_cast<IDispatchWrapper>(argument.AsInterface()))
      return Variant(wrapper->GetObject());
  return argument;
}

Variant ReadProperty(const TPropertyMeta& property, IInterface& instance, const IInterfacePtr& owner)
{
  return std::visit(TOverloaded{
                      [&](const TOrdinalAccessor& accessor) {
                        const std::int64_t value = accessor.Get(instance);
                        // The accessor gives 64 bits for each ordinal kind; the kind decides
                        // whether scripts see a Boolean, a 64-bit or a 32-bit number.
                        switch (property.Kind) {
                        case TPropertyKind::pkBoolean:
                          return Variant(value != 0);
                        case TPropertyKind::pkInt64:
                          return Variant(value);
                        default:
                          return Variant(static_cast<std::int32_t>(value));
                        }
                      },
                      [&](const TFloatAccessor& accessor) {
                        const double value = accessor.Get(instance);
                        // A date and a plain number are both doubles here, and only the kind keeps
                        // a date a date for the script.
                        return property.Kind == TPropertyKind::pkDateTime ? Variant::FromDate(value) : Variant(value);
                      },
                      [&](const TStringAccessor& accessor) { return Variant(accessor.Get(instance)); },
                      [&](const TStringListAccessor& accessor) {
                        // The pointer addresses the list inside the instance but shares ownership
                        // with owner. A script that keeps only the list therefore keeps the whole
                        // instance alive.
                        const std::shared_ptr<TStringList> strings(owner, &accessor.Get(instance));
                        return Variant(TDispatchWrapperRegistry::GetStringListWrapper(strings));
                      },
                      [&](const TObjectAccessor& accessor) { return ScriptValueOf(Variant(accessor.Get(instance))); },
                      [&](const TVariantAccessor& accessor) { return accessor.Get(instance); },
                    },
                    property.Accessor);
}

bool WriteProperty(const TPropertyMeta& property, const std::string& scriptName, IInterface& instance,
                   const Variant& value)
{
  if (property.IsReadOnly())
    return false;
  // Empty clears an object or is stored in a Variant. For the other kinds it is refused, so an
  // unassigned script variable does not overwrite the property with a converted value.
  const bool takesEmpty = property.Kind == TPropertyKind::pkObject || property.Kind == TPropertyKind::pkVariant;
  if (value.IsEmpty() && !takesEmpty)
    return false;
  return std::visit(TOverloaded{
                      [&](const TOrdinalAccessor& accessor) {
                        bool fits = true;
                        const std::int64_t ordinal = OrdinalFor(property, scriptName, value, fits);
                        // The setter is skipped for an enumeration value out of range, so the
                        // property keeps its old value.
                        if (fits)
                          accessor.Set(instance, ordinal);
                        return fits;
                      },
                      [&](const TFloatAccessor& accessor) {
                        accessor.Set(instance,
                                     property.Kind == TPropertyKind::pkDateTime ? value.AsDate() : value.AsDouble());
                        return true;
                      },
                      [&](const TStringAccessor& accessor) {
                        accessor.Set(instance, value.AsString());
                        return true;
                      },
                      [&](const TStringListAccessor& accessor) {
                        // Without a setter the list is changed in place through its own script object.
                        if (!accessor.Set)
                          return false;
                        accessor.Set(instance, StringListOf(value));
                        return true;
                      },
                      [&](const TObjectAccessor& accessor) {
                        IInterfacePtr object = value.AsInterface();
                        // Mirrors ArgumentFor: the setter receives the wrapped object, not the
                        // wrapper. An object the bridge did not make is passed on as it is.
                        if (const auto wrapper = std::dynamic_pointer_cast<IDispatchWrapper>(object))
                          object = wrapper->GetObject();
                        accessor.Set(instance, object);
                        return true;
                      },
                      [&](const TVariantAccessor& accessor) {
                        // Stored unconverted, so a script object stays a script object here.
                        accessor.Set(instance, value);
                        return true;
                      },
                    },
                    property.Accessor);
}

Variant ScriptValueOf(Variant value)
{
  // Numbers, texts, Null and Empty go back untouched. An object that already is a script object
  // also comes back as itself, through the instance check in GetDispatchWrapper.
  if (!HoldsObject(value))
    return value;
  return Variant(TDispatchWrapperRegistry::GetDispatchWrapper(value.AsInterface()));
}

} // namespace Kavlo
