#pragma once

#include "Core/Classes/Kavlo.Core.Classes.ClassMeta.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <string>
#include <vector>

namespace Kavlo::Platform {
class Variant;
}

// Reading and writing declared properties as text, the way readers and
// writers of the project formats and property logging see them.
namespace Kavlo {

// Whether the property is a Boolean.
KAVLO_API bool IsBoolType(const TPropertyMeta& property);

// Integers in decimal, enumerations by value name ("False"/"True"), floats
// and date-times in the shortest form with ".", sets as "[a,b]", variants as
// their text; string lists, objects and a failed read give "".
KAVLO_API std::string GetPropAsString(IInterface& instance, const TPropertyMeta* property);

// How a text reads as the value of an integer property: a number within the
// property's range, no number (read as 0), or a whole number beyond the range
// (the property keeps its value).
enum class TIntegerTextKind { Number, NotANumber, OutOfRange };
struct TIntegerText
{
  TIntegerTextKind Kind = TIntegerTextKind::NotANumber;
  std::int64_t Value = 0; // the number; 0 for the other kinds
};
KAVLO_API TIntegerText ReadIntegerText(const TPropertyMeta& property, const std::string& text);

// Integers: 0 for text that is not a number, unchanged for a whole number
// beyond the property's range; Booleans and enumerations
// (through their value aliases): unknown text leaves the property unchanged;
// floats: "NAN"/"INF" store 0, other text that is not a number raises
// EConvertError; sets: value names with or without brackets; string lists
// take the whole text; object properties are left alone. A read-only
// property raises naming it.
KAVLO_API void SetPropAsString(IInterface& instance, const TPropertyMeta* property, const std::string& text);

// The published properties of a class: sorted by name without regard to
// case, or ancestors' first in declaration order.
KAVLO_API std::vector<const TPropertyMeta*> GetPropertyList(const TClassMeta& meta, bool sort);

// Values as text.
class KAVLO_API TValueUtils
{
public:
  TValueUtils() = delete;

  // "" for an empty value or an object reference; arrays raise
  // "Unable to convert value to string " followed by the type's name.
  static std::string ValueToString(const Platform::Variant& value);
};

} // namespace Kavlo
